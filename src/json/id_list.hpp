#pragma once
// Small readers shared by the file formats built on the strict reader.

#include <cstdint>
#include <string>
#include <vector>

#include "json/reader.hpp"

namespace qf::json {

// A JSON array of unsigned 32-bit integers, in document order ([] gives an empty list).
// Null or another kind fails as "invalid type: ..., expected a sequence"; an element that is
// negative or too large as "invalid value: integer `N`, expected u32"; an element with
// fraction or exponent, a string or null as "invalid type: ..., expected u32".
ReadResult<std::vector<std::uint32_t>> read_id_list(Reader& reader);

// A JSON array of strings, in document order. Null or another kind fails as "invalid type:
// ..., expected a sequence"; an element that is not a string as "invalid type: ..., expected
// a string".
ReadResult<std::vector<std::string>> read_string_list(Reader& reader);

// Only the literal null: another value fails as "invalid type: ..., expected unit", a
// misspelt null as a syntax error.
ReadResult<void> read_null(Reader& reader);

}  // namespace qf::json
