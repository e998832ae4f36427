#pragma once
// The failure of every JSON reader (the strict reader and the value readers) and the fixed
// message templates they share.
//
// A message never holds its position; `describe_read_error` appends
// " at line {} column {}" when the error has one (line != 0).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace qf::json {

enum class ReadErrorKind : std::uint8_t {
    Syntax,  // not JSON: missing comma/colon/quote, bad escape, trailing comma, "expected value",
             // ...
    Eof,     // the text ends inside a value or before any value
    TrailingCharacters,  // characters after the value, or surplus elements of an array form
    InvalidType,         // "invalid type: {}, expected {}"
    InvalidValue,        // "invalid value: {}, expected {}" (out-of-range integers)
    InvalidLength,       // "invalid length {}, expected {}"
    UnknownVariant,      // "unknown variant `{}`, expected ..."
    UnknownField,        // "unknown field `{}`, expected ..."
    DuplicateField,      // "duplicate field `{}`"
    MissingField,        // "missing field `{}`"
    RecursionLimit,      // "recursion limit exceeded"
    Custom,              // any other text
};

struct ReadError {
    ReadErrorKind kind = ReadErrorKind::Custom;
    std::string message;     // without the position
    std::size_t line = 0;    // from 1; 0: no position
    std::size_t column = 0;  // bytes, see Reader::position()

    bool has_position() const noexcept { return line != 0; }
};

// The message followed by " at line {} column {}" when the error has a position.
std::string describe_read_error(const ReadError& error);

template <class T>
using ReadResult = std::expected<T, ReadError>;

// ---- Message templates (no position; the strict reader adds it) ----

ReadError invalid_type(std::string_view unexpected, std::string_view expected);
ReadError invalid_value(std::string_view unexpected, std::string_view expected);
ReadError invalid_length(std::size_t length, std::string_view expected);
// "unknown variant `x`, expected `a`" / "... `a` or `b`" / "... one of `a`, `b`, `c`"
// ("there are no variants" for an empty list).
ReadError unknown_variant(std::string_view variant, std::span<const std::string_view> expected);
ReadError unknown_variant(std::string_view variant,
                          std::initializer_list<std::string_view> expected);
ReadError unknown_field(std::string_view field, std::span<const std::string_view> expected);
ReadError duplicate_field(std::string_view field);
ReadError missing_field(std::string_view field);
ReadError custom_error(std::string message);

// ---- Descriptions of what was found, for the first slot of invalid_type / invalid_value ----

namespace found {
inline constexpr std::string_view null = "null";
inline constexpr std::string_view map = "map";
inline constexpr std::string_view sequence = "sequence";
std::string boolean(bool value);               // boolean `true`
std::string integer(std::string_view digits);  // integer `5` (digits as written, sign included)
std::string integer(std::uint64_t value);      // integer `5`
std::string integer(std::int64_t value);       // integer `-5`
std::string floating(double value);            // floating point `2.5`, `10.0`, `1e300`
std::string string(std::string_view text);     // string "x" (text in quoted form)
}  // namespace found

// ---- Usual names of what was expected, for the second slot ----

namespace expecting {
inline constexpr std::string_view u32 = "u32";
inline constexpr std::string_view u64 = "u64";
inline constexpr std::string_view i32 = "i32";
inline constexpr std::string_view i64 = "i64";
inline constexpr std::string_view f64 = "f64";
inline constexpr std::string_view boolean = "a boolean";
inline constexpr std::string_view string = "a string";
inline constexpr std::string_view sequence = "a sequence";
inline constexpr std::string_view map = "a map";
inline constexpr std::string_view unit = "unit";
// Records are expected as "struct Name" (e.g. "struct BuildFile"): give that text.
}  // namespace expecting

// Lays a finite double out the way `found::floating` shows it: shortest round-trip
// digits, plain decimal while the exponent lies in [-5, 15] (whole values end in ".0"),
// else exponent form without a plus sign ("1e16", "1.5e-7"); "NaN", "inf", "-inf" otherwise.
std::string format_float(double value);

}  // namespace qf::json
