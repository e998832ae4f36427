#pragma once

#include <string_view>

namespace qf::text {

// True when `needle` occurs in `haystack` as the same bytes (exact, case-sensitive).
inline bool find_bytes(std::string_view needle, std::string_view haystack) noexcept {
    return haystack.size() >= needle.size() && haystack.find(needle) != std::string_view::npos;
}

}  // namespace qf::text
