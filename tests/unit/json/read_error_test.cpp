/*
 * Checks the message builders for JSON read errors, describe_read_error's position suffix, and
 * format_float's layout of floating values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>

#include "json/read_error.hpp"

namespace {

// unknown_variant names one choice plainly, joins two with or, lists more after one of, and says
// so when there are none. An integer beyond u64 is passed and printed as its digits.
TEST(ReadError, MessageTemplates) {
    using namespace qf::json;
    EXPECT_EQ(invalid_type(found::integer(std::uint64_t{5}), "a string").message,
              "invalid type: integer `5`, expected a string");
    EXPECT_EQ(invalid_type(found::floating(2.5), expecting::u32).message,
              "invalid type: floating point `2.5`, expected u32");
    EXPECT_EQ(invalid_type(found::string("x\"y"), "struct BuildFile").message,
              R"(invalid type: string "x\"y", expected struct BuildFile)");
    EXPECT_EQ(invalid_type(found::boolean(true), expecting::f64).message,
              "invalid type: boolean `true`, expected f64");
    EXPECT_EQ(invalid_value(found::integer(std::int64_t{-5}), expecting::u64).message,
              "invalid value: integer `-5`, expected u64");
    EXPECT_EQ(invalid_value(found::integer("18446744073709551616"), expecting::u64).message,
              "invalid value: integer `18446744073709551616`, expected u64");
    EXPECT_EQ(invalid_length(5, "at most 4 elements").message,
              "invalid length 5, expected at most 4 elements");
    EXPECT_EQ(unknown_variant("x", {"a"}).message, "unknown variant `x`, expected `a`");
    EXPECT_EQ(unknown_variant("x", {"opgg", "riot"}).message,
              "unknown variant `x`, expected `opgg` or `riot`");
    EXPECT_EQ(unknown_variant("q", {"Q", "W", "E", "R"}).message,
              "unknown variant `q`, expected one of `Q`, `W`, `E`, `R`");
    EXPECT_EQ(unknown_variant("x", std::span<const std::string_view>{}).message,
              "unknown variant `x`, there are no variants");
    EXPECT_EQ(duplicate_field("provider").message, "duplicate field `provider`");
    EXPECT_EQ(missing_field("x").kind, ReadErrorKind::MissingField);

    // A newly built error has no position suffix; once line and column are set, the description
    // appends them.
    ReadError e = duplicate_field("games");
    EXPECT_EQ(describe_read_error(e), "duplicate field `games`");
    e.line = 3;
    e.column = 7;
    EXPECT_EQ(describe_read_error(e), "duplicate field `games` at line 3 column 7");
}

// Whole values keep .0 and digits are the shortest that round-trip. 1e15 and 1e-5 are still
// written out while 1e16 and 1e-6 switch to exponent form, negative zero keeps its sign, and
// infinities and NaN get plain names.
TEST(ReadError, FloatLayout) {
    struct Case {
        double value;
        std::string_view text;
    };
    const Case cases[] = {
        {2.5, "2.5"},
        {10.0, "10.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {52.0, "52.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e17, "1.5e17"},
        {18446744073709551616.0, "1.8446744073709552e19"},
        {1e-5, "0.00001"},
        {1.25e-5, "0.0000125"},
        {1e-6, "1e-6"},
        {-1.5e-7, "-1.5e-7"},
        {1e300, "1e300"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(qf::json::format_float(c.value), c.text) << c.text;
}

}  // namespace
