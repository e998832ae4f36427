#pragma once
// Outside origins the program and its page name. The Data Dragon origin is one setting: the
// catalogue download, the page's icon addresses and the page's image policy all use it.

#include <string_view>

namespace qf::config {

inline constexpr std::string_view ddragon_origin = "https://ddragon.leagueoflegends.com";
// Web-font origins admitted by the page's policy (the page itself uses system fonts).
inline constexpr std::string_view font_stylesheet_origin = "https://fonts.googleapis.com";
inline constexpr std::string_view font_file_origin = "https://fonts.gstatic.com";

}  // namespace qf::config
