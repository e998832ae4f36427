#pragma once
// The bytes of the two tag files (src/recommend/data/) as compiled in, unchanged.

#include <string_view>

namespace qf::recommend {

std::string_view embedded_champions_json() noexcept;
std::string_view embedded_items_json() noexcept;

}  // namespace qf::recommend
