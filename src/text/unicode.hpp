#pragma once
// Unicode helpers over UTF-8 text: white space trimming with the fixed White_Space list and
// ASCII lower-casing. Bytes that are not valid UTF-8 never count as white space.

#include <string>
#include <string_view>

namespace qf::text {

// The Unicode White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c) noexcept;

// `text` without the white space at its start, its end, or both ends.
std::string_view trim_start(std::string_view text) noexcept;
std::string_view trim_end(std::string_view text) noexcept;
std::string_view trim(std::string_view text) noexcept;

// True when `text` is empty or holds only white space.
bool is_blank(std::string_view text) noexcept;

// A copy with A-Z turned into a-z; every other byte unchanged.
std::string ascii_lowercase(std::string_view text);

// True when `a` and `b` are equal once A-Z are taken as a-z.
bool ascii_iequals(std::string_view a, std::string_view b) noexcept;

}  // namespace qf::text
