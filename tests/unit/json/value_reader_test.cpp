/*
 * Tests parse_value, which turns text into a boost::json value tree, and the typed readers that
 * pull fields out of such a tree. Parse errors carry a kind plus a line and column; typed-reader
 * errors describe the value found and the type expected, with no position. The parser limits
 * nesting depth and stores every non-negative integer as uint64. A recorded live-game document
 * must parse and expose its ten players.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include <boost/json.hpp>

#include "json/value_reader.hpp"

namespace {

namespace bj = boost::json;
using qf::json::ReadErrorKind;

// Reads the whole file as raw bytes; if the file cannot be opened the result is empty text, which
// the fixture test asserts against.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ParseValue, OutcomesAndPositions) {
    struct Case {
        std::string_view text;
        std::string_view error;  // empty: parses
        // Custom marks a row that must parse; any other kind is an expected failure, checked for a
        // position and, when error is not empty, for the exact message.
        ReadErrorKind kind = ReadErrorKind::Custom;
    };
    const Case cases[] = {
        {R"( {"a": [1, 2.5, "x", null, true]} )", ""},
        {"", "EOF while parsing a value at line 1 column 0", ReadErrorKind::Eof},
        {"{\"a\": [1,", "EOF while parsing a value at line 1 column 9", ReadErrorKind::Eof},
        {"{} x", "trailing characters at line 1 column 4", ReadErrorKind::TrailingCharacters},
        {"{}\n\n  {}", "trailing characters at line 3 column 3", ReadErrorKind::TrailingCharacters},
        {"[1,]", "", ReadErrorKind::Syntax},
        {"{\"a\":1,}", "", ReadErrorKind::Syntax},
        {"// c\n{}", "", ReadErrorKind::Syntax},
        {"\"\xff\"", "", ReadErrorKind::Syntax},
        {"\xef\xbb\xbf{}", "", ReadErrorKind::Syntax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = qf::json::parse_value(c.text);
        if (c.kind == ReadErrorKind::Custom) {
            EXPECT_TRUE(v) << qf::json::describe_read_error(v.error());
            continue;
        }
        ASSERT_FALSE(v);
        EXPECT_EQ(v.error().kind, c.kind) << v.error().message;
        EXPECT_TRUE(v.error().has_position());
        if (!c.error.empty()) {
            EXPECT_EQ(qf::json::describe_read_error(v.error()), c.error);
        }
    }
    auto syntax = qf::json::parse_value("{\n  \"a\" 1}");
    ASSERT_FALSE(syntax);
    EXPECT_EQ(syntax.error().line, 2U);
}

// 127 levels parse and 128 do not; the second argument to parse_value sets a different limit.
TEST(ParseValue, DepthLimit) {
    auto nested = [](std::size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    EXPECT_TRUE(qf::json::parse_value(nested(127)));
    auto deep = qf::json::parse_value(nested(128));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().kind, ReadErrorKind::RecursionLimit);
    EXPECT_EQ(deep.error().message, "recursion limit exceeded");
    // A million levels are refused, not followed.
    auto huge = qf::json::parse_value(nested(1'000'000));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind, ReadErrorKind::RecursionLimit);
    EXPECT_FALSE(qf::json::parse_value(nested(5), 4));
    EXPECT_TRUE(qf::json::parse_value(nested(4), 4));
}

TEST(ParseValue, NormalisesIntegers) {
    auto v = qf::json::parse_value(
        R"([0, 1, -1, 9223372036854775807, 18446744073709551615, -9223372036854775808, {"a": [7]}, 1.0])");
    ASSERT_TRUE(v);
    const auto& a = v->as_array();
    EXPECT_TRUE(a[0].is_uint64());
    EXPECT_TRUE(a[1].is_uint64());
    EXPECT_TRUE(a[2].is_int64());
    EXPECT_TRUE(a[3].is_uint64());
    EXPECT_TRUE(a[4].is_uint64());
    EXPECT_TRUE(a[5].is_int64());
    EXPECT_TRUE(a[6].as_object().at("a").as_array()[0].is_uint64());
    EXPECT_TRUE(a[7].is_double());
}

TEST(ValueReaders, TypedReads) {
    const bj::value five = std::uint64_t{5}, minus = std::int64_t{-1},
                    big = std::uint64_t{4294967296}, real = 5.0, text = "5", null = nullptr,
                    yes = true, list = bj::array{1}, map = bj::object{},
                    inf = std::numeric_limits<double>::infinity(),
                    i32max = std::int64_t{2147483648};
    auto err = [](const auto& r) {
        return r ? std::string("ok") : qf::json::describe_read_error(r.error());
    };

    EXPECT_EQ(*qf::json::read_u32(five), 5U);
    // Covers a value built directly, not one produced by parse_value.
    EXPECT_EQ(*qf::json::read_u32(bj::value(std::int64_t{7})), 7U);  // not normalised: still read
    EXPECT_EQ(err(qf::json::read_u32(minus)), "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(err(qf::json::read_u32(big)), "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(err(qf::json::read_u32(real)), "invalid type: floating point `5.0`, expected u32");
    EXPECT_EQ(err(qf::json::read_u32(text)), "invalid type: string \"5\", expected u32");
    EXPECT_EQ(err(qf::json::read_u64(null)), "invalid type: null, expected u64");
    EXPECT_EQ(*qf::json::read_i32(minus), -1);
    // 2147483648 is 2^31, one past the largest i32.
    EXPECT_EQ(err(qf::json::read_i32(i32max)), "invalid value: integer `2147483648`, expected i32");
    EXPECT_EQ(err(qf::json::read_i64(bj::value(std::numeric_limits<std::uint64_t>::max()))),
              "invalid value: integer `18446744073709551615`, expected i64");
    EXPECT_EQ(*qf::json::read_f64(five), 5.0);
    EXPECT_EQ(*qf::json::read_f64(minus), -1.0);
    // A non-finite double is rejected as an invalid value, not as a wrong type.
    EXPECT_EQ(err(qf::json::read_f64(inf)), "invalid value: floating point `inf`, expected f64");
    EXPECT_EQ(err(qf::json::read_f64(yes)), "invalid type: boolean `true`, expected f64");
    EXPECT_EQ(*qf::json::read_bool(yes), true);
    EXPECT_EQ(err(qf::json::read_bool(list)), "invalid type: sequence, expected a boolean");
    EXPECT_EQ(*qf::json::read_str(text), "5");
    EXPECT_EQ(err(qf::json::read_str(map)), "invalid type: map, expected a string");
    EXPECT_TRUE(qf::json::read_array(list));
    EXPECT_EQ(err(qf::json::read_object(list, "struct Session")),
              "invalid type: sequence, expected struct Session");

    // The parser turns a number beyond a double into infinity; reading it fails.
    auto huge = qf::json::parse_value("[1e400]");
    ASSERT_TRUE(huge);
    EXPECT_EQ(err(qf::json::read_f64(huge->as_array()[0])),
              "invalid value: floating point `inf`, expected f64");
}

TEST(ValueReaders, MembersAndOrder) {
    auto v = qf::json::parse_value(R"({"b": 1, "a": 2, "B": 3, "é": 4, "aa": 5, "a": 6})");
    ASSERT_TRUE(v);
    const auto& o = v->as_object();
    ASSERT_NE(qf::json::find_member(o, "a"), nullptr);
    EXPECT_EQ(*qf::json::read_u32(*qf::json::find_member(o, "a")),
              6U);  // the last of a repeated key
    EXPECT_EQ(qf::json::find_member(o, "c"), nullptr);
    auto missing = qf::json::require_member(o, "c");
    ASSERT_FALSE(missing);
    // Errors from require_member carry no position, so the description ends at the field name.
    EXPECT_EQ(qf::json::describe_read_error(missing.error()), "missing field `c`");
    EXPECT_EQ(missing.error().kind, ReadErrorKind::MissingField);

    std::string order;
    // sorted_members orders keys bytewise: uppercase B comes before lowercase letters, and é's
    // UTF-8 lead byte is above every ASCII letter, so it comes last.
    for (const auto* m : qf::json::sorted_members(o)) order += std::string(m->key()) + ",";
    EXPECT_EQ(order, "B,a,aa,b,é,");
}

TEST(ValueReaders, DescribeValue) {
    EXPECT_EQ(qf::json::describe_value(nullptr), "null");
    EXPECT_EQ(qf::json::describe_value(false), "boolean `false`");
    EXPECT_EQ(qf::json::describe_value(std::int64_t{-3}), "integer `-3`");
    EXPECT_EQ(qf::json::describe_value(std::uint64_t{3}), "integer `3`");
    EXPECT_EQ(qf::json::describe_value(1e16), "floating point `1e16`");
    EXPECT_EQ(qf::json::describe_value("a\nb"), R"(string "a\nb")");
    EXPECT_EQ(qf::json::describe_value(bj::array{}), "sequence");
    EXPECT_EQ(qf::json::describe_value(bj::object{}), "map");
}

// QF_FIXTURES supplies the fixtures directory; the document must parse and its allPlayers array
// must hold ten entries.
TEST(ValueReaders, RealLiveGameDocument) {
    const std::string text =
        read_file(std::string(QF_FIXTURES) + "/liveclient/allgamedata_2020_classic.json");
    ASSERT_FALSE(text.empty());
    auto v = qf::json::parse_value(text);
    ASSERT_TRUE(v) << qf::json::describe_read_error(v.error());
    auto root = qf::json::read_object(*v);
    ASSERT_TRUE(root);
    auto players = qf::json::require_member(**root, "allPlayers");
    ASSERT_TRUE(players);
    auto list = qf::json::read_array(**players);
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)->size(), 10U);
}

}  // namespace
