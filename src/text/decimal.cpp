/*
 * Parses a whole string as an unsigned 32-bit decimal, refusing partial matches.
 */
#include "text/decimal.hpp"

#include <algorithm>
#include <charconv>

namespace qf::text {

std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value past the range, such as 4294967296, fails with result_out_of_range.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace qf::text
