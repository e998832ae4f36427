#pragma once
// Internal: header names and values that may be sent as given.

#include "net/http_error.hpp"

#include <expected>
#include <string_view>

namespace qf::net::detail {

// A name must be an RFC 9110 token; a value may not hold CR, LF, NUL or another control
// character other than tab (that would let a value inject fields). Errors name the header, never
// its value.
std::expected<void, HttpError> check_header(std::string_view name, std::string_view value);

}  // namespace qf::net::detail
