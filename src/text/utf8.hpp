#pragma once
// UTF-8 validation and decoding.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace qf::text {

// The text of a byte sequence that is not UTF-8, as file and stream reads report it.
inline constexpr std::string_view invalid_utf8_message = "stream did not contain valid UTF-8";

struct Utf8Error {
    std::size_t valid_up_to = 0;  // length of the longest valid prefix, in bytes

    std::string message() const { return std::string(invalid_utf8_message); }
};

// `bytes` unchanged when it is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF), else the error.
std::expected<std::string_view, Utf8Error> validate_utf8(std::string_view bytes) noexcept;
bool is_valid_utf8(std::string_view bytes) noexcept;

// One step of decoding: the code point at the front of `bytes` and its length in bytes.
// For an ill-formed sequence `valid` is false, `code_point` is U+FFFD and `length` covers the
// maximal subpart (at least one byte), so that replacing each such step by U+FFFD gives the
// standard lossy decoding. `bytes` must not be empty.
struct Decoded {
    char32_t code_point;
    std::size_t length;
    bool valid;
};
Decoded decode_front(std::string_view bytes) noexcept;

// The code point that ends `bytes` (a valid sequence of up to 4 bytes), or an invalid step of
// length 1 when the last bytes do not form one. `bytes` must not be empty.
Decoded decode_back(std::string_view bytes) noexcept;

// `bytes` with every ill-formed subsequence replaced by U+FFFD (maximal subparts, one
// replacement each).
std::string decode_lossy(std::string_view bytes);

// Appends the UTF-8 form of `c` (a scalar value; surrogates and values above U+10FFFF are
// written as U+FFFD).
void append_utf8(std::string& out, char32_t c);

}  // namespace qf::text
