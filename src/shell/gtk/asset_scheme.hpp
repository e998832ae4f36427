#pragma once
// quillforge://app/<path>: the embedded page files, decompressed when served, each answered with
// its content type and the page's content security policy as a response header.

#include <string>
#include <string_view>

#include <webkit/webkit.h>

#include "config/page_assets.hpp"

namespace qf::shell::gtk {

inline constexpr std::string_view app_scheme = "quillforge";
inline constexpr std::string_view app_origin = "quillforge://app/";  // with the path's slash

// Whether `uri` lies inside the app origin.
bool is_app_uri(std::string_view uri) noexcept;

// The key of the embedded file that a path inside the origin names ("/" → "/index.html"),
// percent-decoded; empty when the path cannot name one.
std::string asset_key_for_path(std::string_view path);

struct AssetScheme {
    config::PageAssets assets;
    std::string csp;
};

// Registers the scheme on `context`; `scheme` must outlive it.
void register_asset_scheme(WebKitWebContext* context, const AssetScheme* scheme);

}  // namespace qf::shell::gtk
