#pragma once
// Internal: header names and values that may be sent as given.

#include "net/http_error.hpp"

#include <cstddef>
#include <expected>
#include <string_view>

namespace qf::net::detail {

// Beast keeps a field's name and value behind 16-bit offsets and throws std::length_error for a
// longer one, so longer ones are refused before they are set.
inline constexpr std::size_t header_size_limit = 65533;

// A name must be an RFC 9110 token; a value may not hold CR, LF, NUL or another control
// character other than tab (that would let a value inject fields). Neither may be longer than
// `header_size_limit`. Errors name the header, never its value.
std::expected<void, HttpError> check_header(std::string_view name, std::string_view value);

}  // namespace qf::net::detail
