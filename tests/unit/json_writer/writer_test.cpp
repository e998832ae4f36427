/*
 * Checks the text the JSON writer produces: minimal string escaping, float layout, the separators
 * added by the Object and Array helpers, and maps from numeric ids to names written as objects
 * keyed by the decimal id.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "json/id_name_map.hpp"
#include "json/writer.hpp"

namespace qf::json {
namespace {

std::string string_of(std::string_view text) {
    Writer w;
    w.string(text);
    // take is called on an rvalue, so the finished text is moved out of the writer.
    return std::move(w).take();
}

std::string float_of(double value) {
    Writer w;
    w.f64(value);
    return std::move(w).take();
}

TEST(JsonWriter, EscapesOnlyWhatItMust) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x0b\x7f", "\"\\u000b\x7f\""},
        {"/", R"("/")"},
        {"제드 Ж 😀", "\"제드 Ж 😀\""},
    };
    for (const auto& c : cases) EXPECT_EQ(string_of(c.in), c.out) << c.in;
}

// Each double is written as the shortest text that reads back as the same value; integral values
// keep .0, plain decimals run from 1e-5 up to 1e15 with exponent form outside that, and NaN or
// infinity become null.
TEST(JsonWriter, LaysOutFloats) {
    const struct {
        double in;
        std::string_view out;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {100.0, "100.0"},
        {0.5, "0.5"},
        {0.00001, "0.00001"},
        {9e-6, "9e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.2345e17, "1.2345e+17"},
        {123456.789, "123456.789"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(float_of(c.in), c.out) << c.out;
}

// key() and next() write any needed comma and give a place for one value; nested Array and Object
// are built on that place and ended before the parent writes again.
TEST(JsonWriter, SeparatesMembersAndElements) {
    Writer w;
    Object o(w);
    o.key("a").u64(18446744073709551615u);
    o.key("b").i64(-9223372036854775807 - 1);
    {
        Array a(o.key("c"));
        a.next().boolean(true);
        a.next().null();
        a.end();
    }
    Object(o.key("d")).end();
    o.end();
    EXPECT_EQ(w.text(),
              R"({"a":18446744073709551615,"b":-9223372036854775808,"c":[true,null],"d":{}})");
}

// Ids become decimal string keys, up to the largest u32, and names are escaped like any string.
TEST(JsonWriter, WritesIdNameMaps) {
    for (const auto& [map, expected] : std::vector<std::pair<IdNameMap, std::string>>{
             {{}, R"({"items":{}})"},
             {{{3006, "Berserker's Greaves"}}, R"({"items":{"3006":"Berserker's Greaves"}})"},
             {{{4294967295u, "a\"b"}}, R"({"items":{"4294967295":"a\"b"}})"},
         }) {
        Writer w;
        Object o(w);
        write_id_name_map(o, "items", map);
        o.end();
        EXPECT_EQ(w.text(), expected);
    }
}

}  // namespace
}  // namespace qf::json
