#pragma once
// Unsigned numbers written as text, as the documents' ids are.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qf::text {

// The whole text as an id: decimal digits (leading zeros allowed) after at most one "+", at
// most 4294967295; none otherwise (signs, white space, other digits included).
std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept;

}  // namespace qf::text
