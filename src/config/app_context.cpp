/*
 * Assembles the program's compiled-in configuration in one pass: the main window, a content
 * security policy built from the origin constants, the updater settings, package information with
 * a parsed version, the default icon, one capability for window main, and the embedded page files.
 * One command table feeds both page_commands and that capability. window() then looks windows up
 * by label.
 */
#include "config/app_context.hpp"

#include <array>
#include <charconv>

#include <fmt/format.h>

#include "config/build_settings.hpp"
#include "config/origins.hpp"

namespace qf::config {

namespace {

// A name that invoke_handler dispatches but that is missing here is not admitted by the
// capability, because the capability copies this table.
constexpr std::array<std::string_view, 8> commands = {
    "client_status", "client_settings", "source_label", "open_download",
    "check_update",  "install_update",  "fetch_build",  "data_dragon",
};

// "0.1.4" → {0, 1, 4}. The version comes from the build, which checks its form.
SemVer parse_version(std::string_view text) {
    // Parts that are not reached keep 0, and the first non-number stops the parse. "1.2" gives {1,
    // 2, 0} and "1.x.3" gives {1, 0, 0}. "0.1.4-rc" gives {0, 1, 4}, because nothing after the
    // third part is read.
    SemVer v;
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (auto* part : parts) {
        auto [next, ec] = std::from_chars(p, end, *part);
        if (ec != std::errc{}) break;
        p = next;
        if (p == end || *p != '.') break;
        ++p;
    }
    return v;
}

}  // namespace

std::string content_security_policy() {
    return fmt::format(
        "default-src 'self'; style-src 'self' 'unsafe-inline' {}; font-src {}; img-src 'self' "
        "data: {}",
        font_stylesheet_origin, font_file_origin, ddragon_origin);
}

std::span<const std::string_view> page_commands() noexcept { return commands; }

// This is a linear search, so if two windows share a label the first one is returned.
const WindowConfig* AppContext::window(std::string_view label) const noexcept {
    for (const auto& w : config.windows) {
        if (w.label == label) return &w;
    }
    return nullptr;
}

AppContext build_app_context() {
    AppContext context;
    auto& c = context.config;
    c.identity = Identity{
        .product_name = std::string(build::product_name),
        .version = std::string(build::version),
        .identifier = std::string(build::identifier),
        .description = std::string(build::description),
        .authors = "",
    };

    WindowConfig main;
    main.label = "main";
    main.page = "index.html";
    main.title = "quillforge";
    main.size = {420, 700};
    main.min_size = Size{380, 560};
    main.theme = Theme::Dark;
    // The page's own background (dist/styles.css): a start shows no other colour before it.
    main.background = Rgb{0x0d, 0x0f, 0x13};
    c.windows.push_back(std::move(main));

    c.csp = content_security_policy();
    c.frontend_dist = "../dist";
    c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                      "icons/icon.icns", "icons/icon.ico"};
    c.updater = UpdaterConfig{
        .endpoints = {fmt::format("{}/latest.json", build::update_origin)},
        .origin = std::string(build::update_origin),
        .pubkey = std::string(build::update_pubkey),
        .windows_install_mode = "passive",
    };

    context.package = PackageInfo{
        .name = "quillforge",
        .version = parse_version(build::version),
        .authors = "",
        .description = c.identity.description,
    };
    // The icon only views the embedded bytes: 32 × 32 × 4 gives the 4,096 bytes that table holds.
    context.default_window_icon = Icon{32, 32, embedded_window_icon_rgba()};

    Capability capability;
    capability.identifier = "main-capability";
    // This must equal main.label. window_may_call matches labels exactly, so a different text here
    // leaves the window able to call no command.
    capability.windows = {"main"};
    capability.permissions = {"core:default"};
    // The string_view table is copied into owned strings.
    capability.commands.assign(commands.begin(), commands.end());
    capability.events = true;
    context.capabilities.push_back(std::move(capability));

    context.assets = PageAssets(embedded_page_files());
    context.global_bridge = true;
    return context;
}

}  // namespace qf::config
