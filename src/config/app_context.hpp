#pragma once
// The application context: every value of the program's own configuration, compiled in and
// assembled once at start. Read-only afterwards.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/capability.hpp"
#include "config/page_assets.hpp"

namespace qf::config {

struct Identity {
    std::string product_name;  // "quillforge": window title, package and program name
    std::string version;       // "0.1.4"
    // "com.quillforge.desktop": names the configuration folder; the application id, and the
    // desktop entry and icon of an install
    std::string identifier;
    std::string description;  // the desktop entry's comment
    std::string authors;
};

enum class Theme { Light, Dark };

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct WindowConfig {
    std::string label;  // "main"
    bool create_at_start = true;
    std::string page;  // path inside the page files: "index.html"
    std::string title;
    Size size;
    std::optional<Size> min_size;
    std::optional<Size> max_size;
    bool centered = false;
    Theme theme = Theme::Dark;
    // Painted behind the page from the window's first frame until the page draws itself.
    std::optional<Rgb> background;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool maximized = false, fullscreen = false, visible = true;
    bool focus = true, focusable = true, decorations = true, shadow = true, transparent = false;
    bool always_on_top = false, always_on_bottom = false, all_workspaces = false;
    bool skip_taskbar = false, content_protected = false;
    bool drag_drop = true;  // the shell's own handling of dropped files
    bool incognito = false;
    bool zoom_hotkeys = false;
    bool browser_extensions = false;
    bool https_scheme = false;  // the page is served as quillforge://app/, not https
    bool autofill = true;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // {"<origin>/latest.json"}
    std::string origin;                  // the update host's https origin
    std::string pubkey;                  // base64 minisign public key file; empty: not configured
    std::string windows_install_mode;    // "passive"
};

struct AppConfig {
    Identity identity;
    std::vector<WindowConfig> windows;
    std::string csp;            // the page's content security policy
    std::string frontend_dist;  // "../dist"
    std::vector<std::string> bundle_icons;
    UpdaterConfig updater;
};

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    friend auto operator<=>(const SemVer&, const SemVer&) = default;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
};

struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const unsigned char> rgba;  // width × height × 4 bytes
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    Icon default_window_icon;
    std::vector<Capability> capabilities;
    PageAssets assets{{}};
    bool global_bridge = true;  // __HOST__ is placed on the page

    const WindowConfig* window(std::string_view label) const noexcept;
};

// "default-src 'self'; style-src 'self' 'unsafe-inline' <font css>; font-src <font files>;
// img-src 'self' data: <Data Dragon>"
std::string content_security_policy();

// The eight commands the page of window `main` may call.
std::span<const std::string_view> page_commands() noexcept;

// Assembles the context from the compiled-in values and the embedded files.
AppContext build_app_context();

// build_app_context on a thread of its own with an 8 MiB stack, as the process start does; a
// failure ends the process with its text and status 101.
AppContext start_app_context();

}  // namespace qf::config
