#include "json/read_error.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "json/quoted.hpp"

namespace qf::json {

std::string describe_read_error(const ReadError& error) {
    if (!error.has_position()) return error.message;
    return fmt::format("{} at line {} column {}", error.message, error.line, error.column);
}

ReadError invalid_type(std::string_view unexpected, std::string_view expected) {
    return {ReadErrorKind::InvalidType,
            fmt::format("invalid type: {}, expected {}", unexpected, expected)};
}

ReadError invalid_value(std::string_view unexpected, std::string_view expected) {
    return {ReadErrorKind::InvalidValue,
            fmt::format("invalid value: {}, expected {}", unexpected, expected)};
}

ReadError invalid_length(std::size_t length, std::string_view expected) {
    return {ReadErrorKind::InvalidLength,
            fmt::format("invalid length {}, expected {}", length, expected)};
}

namespace {

// `a`, `a` or `b`, one of `a`, `b`, `c`
std::string one_of(std::span<const std::string_view> names) {
    // Callers pass a non-empty list. An empty one would fall through to "one of " with nothing
    // after it.
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

}  // namespace

ReadError unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
    // This guard keeps an empty list from reaching one_of.
    if (expected.empty())
        return {ReadErrorKind::UnknownVariant,
                fmt::format("unknown variant `{}`, there are no variants", variant)};
    return {ReadErrorKind::UnknownVariant,
            fmt::format("unknown variant `{}`, expected {}", variant, one_of(expected))};
}

ReadError unknown_variant(std::string_view variant,
                          std::initializer_list<std::string_view> expected) {
    // The span views the initializer list's own storage, which lives until this call returns.
    return unknown_variant(variant,
                           std::span<const std::string_view>(expected.begin(), expected.size()));
}

ReadError unknown_field(std::string_view field, std::span<const std::string_view> expected) {
    if (expected.empty())
        return {ReadErrorKind::UnknownField,
                fmt::format("unknown field `{}`, there are no fields", field)};
    return {ReadErrorKind::UnknownField,
            fmt::format("unknown field `{}`, expected {}", field, one_of(expected))};
}

ReadError duplicate_field(std::string_view field) {
    return {ReadErrorKind::DuplicateField, fmt::format("duplicate field `{}`", field)};
}

ReadError missing_field(std::string_view field) {
    return {ReadErrorKind::MissingField, fmt::format("missing field `{}`", field)};
}

ReadError custom_error(std::string message) { return {ReadErrorKind::Custom, std::move(message)}; }

namespace found {

std::string boolean(bool value) { return value ? "boolean `true`" : "boolean `false`"; }
std::string integer(std::string_view digits) { return fmt::format("integer `{}`", digits); }
std::string integer(std::uint64_t value) { return fmt::format("integer `{}`", value); }
std::string integer(std::int64_t value) { return fmt::format("integer `{}`", value); }
std::string floating(double value) {
    return fmt::format("floating point `{}`", format_float(value));
}
std::string string(std::string_view text) { return "string " + quoted(text); }

}  // namespace found

// Builds the float text from the shortest round-trip scientific form by splitting it into sign,
// significand digits and exponent, then placing the point again.
std::string format_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    // With no precision given, to_chars writes the shortest digits that read back to the same
    // double. For example 2.5 gives "2.5e+00", and 1e300 gives "1e+300".
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // [-]d[.ddd]e±XX

    std::string out;
    std::string_view rest = sci;
    if (rest.front() == '-') {
        out.push_back('-');
        rest.remove_prefix(1);
    }
    // Scientific output always has an 'e' for a finite value, so e_at is a real position.
    const std::size_t e_at = rest.find('e');
    std::string digits;
    // digits is the significand without its point, so 1.25e+02 gives digits "125" and exponent 2.
    for (char c : rest.substr(0, e_at))
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    std::string_view exp_text = rest.substr(e_at + 1);
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    const int n = static_cast<int>(digits.size());
    // Exponents from -5 to 15 are written as plain decimals, and all others in exponent form.
    if (exponent >= -5 && exponent <= 15) {
        const int whole = exponent + 1;  // digits before the point
        // For example 1.5e-03 gives whole -2, hence "0." followed by "00" and "15", which is
        // 0.0015.
        if (whole <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-whole), '0');
            out += digits;
        } else if (whole >= n) {
            out += digits;
            out.append(static_cast<std::size_t>(whole - n), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(whole));
            out.push_back('.');
            out.append(digits, static_cast<std::size_t>(whole));
        }
    } else {
        // Here 1.5e-07 gives "1.5e-7" and 1e+16 gives "1e16", with no plus sign and no padding of
        // the exponent.
        out.push_back(digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out += fmt::format("e{}", exponent);
    }
    return out;
}

}  // namespace qf::json
