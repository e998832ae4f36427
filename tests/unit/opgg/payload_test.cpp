#include "build_data/opgg/payload.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "test_json.hpp"

namespace qf::opgg {
namespace {

using testing::analysis_fixtures;
using testing::json_of;
using testing::read_fixture;

struct Case {
    const char* name;
    std::string payload;
    std::optional<std::string> json;  // nullopt: the decode fails
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class PayloadCases : public ::testing::TestWithParam<Case> {};

TEST_P(PayloadCases, DecodesLikeTheNotationSays) {
    const auto& c = GetParam();
    const auto decoded = decode_payload(c.payload);
    if (!c.json) {
        EXPECT_FALSE(decoded.has_value()) << boost::json::serialize(*decoded);
        return;
    }
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, json_of(*c.json)) << boost::json::serialize(*decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Notation, PayloadCases,
    ::testing::Values(
        Case{
            "records_pair_fields_with_arguments",
            "class Position: name, stats\nclass Stats: play, win\n"
            "[Position(\"top\", Stats(120, 64)), Position(\"mid\", Stats(40))]",
            R"([{"name":"top","stats":{"play":120,"win":64}},{"name":"mid","stats":{"play":40}}])"},
        Case{"surplus_arguments_and_undeclared_classes_give_arrays",
             "class Tip: text, level\n[Tip(\"hold\\nlane\", 2, 3), Other(1), None,\nTrue, MID]",
             R"([["hold\nlane",2,3],[1],null,true,"MID"])"},
        Case{"value_lines_join_without_separator", "[1\n2]", "[12]"},
        Case{"sentence_fails", "Champion not found", std::nullopt},
        Case{"keyword_None", "None", "null"}, Case{"keyword_True", "True", "true"},
        Case{"keyword_False", "False", "false"}, Case{"keyword_null", "null", "null"},
        Case{"keyword_true", "true", "true"}, Case{"keyword_false", "false", "false"},
        Case{"other_name_is_text", "MID", R"("MID")"},
        Case{"keyword_called_is_constructor", "None(1)", "[1]"},
        Case{"class_without_fields_no_arguments", "class Empty:\nEmpty()", "{}"},
        Case{"class_without_fields_one_argument", "class Empty:\nEmpty(1)", "[1]"},
        Case{"undeclared_class_no_arguments", "Nothing()", "[]"},
        Case{"declaration_after_value", "Foo(1, 2)\nclass Foo: a, b", R"({"a":1,"b":2})"},
        Case{"class_line_without_colon_is_value_text", "class Foo\nFoo(1)", std::nullopt},
        Case{"later_declaration_wins", "class A: x\nclass A: y\nA(1)", R"({"y":1})"},
        Case{"field_declared_twice_takes_later_argument", "class P: a, a\nP(1, 2)", R"({"a":2})"},
        Case{"empty_field_pieces_dropped", "class Pair: a, , b\nPair(1, 2)", R"({"a":1,"b":2})"},
        Case{"colons_after_the_first_belong_to_fields", "class K: a:b, c\nK(1, 2)",
             R"({"a:b":1,"c":2})"},
        Case{"fields_beyond_last_argument_left_out", "class T: a, b, c\nT(1)", R"({"a":1})"},
        Case{"string_over_two_lines_loses_break_and_indent", "[\"hold\n    lane\"]",
             R"(["holdlane"])"},
        Case{"escapes", R"("a\"b\\c\nd\te\rf\q")", R"("a\"b\\c\nd\te\rfq")"},
        Case{"no_numeric_escapes", R"("\u0041")", R"("u0041")"},
        Case{"escaped_multibyte_character", "\"\\\xC3\xA9\"", "\"\xC3\xA9\""},
        Case{"unclosed_string", R"("abc)", std::nullopt},
        Case{"string_ends_after_backslash", R"("abc\)", std::nullopt},
        Case{"non_ascii_name",
             "\xC3\x91"
             "and\xC3\xBA",
             "\"\xC3\x91"
             "and\xC3\xBA\""},
        Case{"non_ascii_digit_continues_a_name", "x\xD9\xA3", "\"x\xD9\xA3\""},
        Case{"non_ascii_digit_starts_nothing", "\xD9\xA3", std::nullopt},
        Case{"unicode_white_space_separates",
             "[1\xC2\xA0"
             "2\xE3\x80\x80]",
             "[1,2]"},
        Case{"commas_optional", "[1 2]", "[1,2]"}, Case{"trailing_comma", "[1, 2,]", "[1,2]"},
        Case{"constructor_trailing_comma", "class P: a\nP(1,)", R"({"a":1})"},
        Case{"leading_comma_fails", "[,1]", std::nullopt},
        Case{"double_comma_fails", "[1,,2]", std::nullopt},
        Case{"unclosed_list", "[1, 2", std::nullopt},
        Case{"unclosed_arguments", "class P: a\nP(1", std::nullopt},
        Case{"name_blank_parenthesis_is_trailing_input", "Foo (1)", std::nullopt},
        Case{"only_declarations", "class A: x\nclass B: y", std::nullopt},
        Case{"only_blank_lines", " \n\t\n", std::nullopt}, Case{"empty", "", std::nullopt},
        Case{"crlf_lines", "class A: x\r\nA(1)\r\n", R"({"x":1})"},
        Case{"integers", "[0, 7, -7, 18446744073709551615, -9223372036854775808]",
             "[0,7,-7,18446744073709551615,-9223372036854775808]"},
        Case{"run_with_minus_inside_fails", "1-2", std::nullopt},
        Case{"leading_zero_fails", "01", std::nullopt},
        Case{"trailing_point_fails", "1.", std::nullopt},
        Case{"minus_without_digit_fails", "-inf", std::nullopt},
        Case{"plus_starts_nothing", "+1", std::nullopt},
        Case{"point_starts_nothing", ".5", std::nullopt},
        Case{"exponent_without_digits_fails", "1e", std::nullopt},
        Case{"closing_bracket_starts_nothing", "]", std::nullopt},
        Case{"parenthesis_starts_nothing", "(1)", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Payload, NumberKinds) {
    const auto v = decode_payload("[1.5e3, 0.53, 12, -3, 99999999999999999999, -0]");
    ASSERT_TRUE(v);
    const auto& a = v->as_array();
    EXPECT_TRUE(a[0].is_double());
    EXPECT_EQ(a[0].get_double(), 1500.0);
    EXPECT_EQ(a[1].get_double(), 0.53);
    EXPECT_TRUE(a[2].is_uint64());
    EXPECT_TRUE(a[3].is_int64());
    EXPECT_TRUE(a[4].is_double());  // beyond 64 bits: as the JSON reader reads it
    EXPECT_EQ(a[4].get_double(), 1e20);
    EXPECT_TRUE(a[5].is_uint64());
}

TEST(Payload, NestingIsBounded) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + "1" + std::string(depth, ']');
    };
    EXPECT_TRUE(decode_payload(nested(payload_depth_limit)));
    EXPECT_FALSE(decode_payload(nested(payload_depth_limit + 1)));
    // Far past the limit: a failed decode, not an exhausted stack.
    EXPECT_FALSE(decode_payload(std::string(1'000'000, '[')));
    std::string calls = "class A: x\n";
    for (std::size_t i = 0; i <= payload_depth_limit; ++i) calls += "A(";
    calls += "1" + std::string(payload_depth_limit + 1, ')');
    EXPECT_FALSE(decode_payload(calls));
}

// A broken or hostile endpoint may declare a great many classes: looking them up must not
// grow with their number, so such a payload decodes in about the time of a plain one as large.
TEST(Payload, ManyClassesDecodeInTheTimeOfAPlainPayload) {
    constexpr int count = 100'000;
    std::string declared;
    for (int i = 0; i < count; ++i) declared += fmt::format("class C{}: a, b\n", i);
    declared += '[';
    for (int i = 0; i < count; ++i) declared += fmt::format("C{}({}, 2), ", count - 1 - i, i);
    declared += ']';
    std::string plain = "[";
    while (plain.size() + 12 < declared.size()) plain += "\"abcdefgh\", ";
    plain += ']';

    using clock = std::chrono::steady_clock;
    const auto fastest = [](const std::string& text) {
        auto best = clock::duration::max();
        for (int run = 0; run < 3; ++run) {
            const auto start = clock::now();
            const auto decoded = decode_payload(text);
            best = std::min(best, clock::now() - start);
            EXPECT_TRUE(decoded && decoded->is_array());
        }
        return best;
    };
    const auto v = decode_payload(declared);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->as_array().size(), std::size_t{count});
    EXPECT_EQ(v->as_array().back(), json_of(R"({"a":99999,"b":2})"));
    const auto with_classes = fastest(declared);
    const auto without = fastest(plain);
    // A search per lookup is several hundred times slower here; the margin absorbs a loaded
    // machine.
    EXPECT_LT(with_classes, 50 * without)
        << std::chrono::duration<double, std::milli>(with_classes).count() << " ms against "
        << std::chrono::duration<double, std::milli>(without).count() << " ms";
}

TEST(Payload, InvalidUtf8IsReplacedNotTrusted) {
    const auto v = decode_payload(
        "\"a\xFF"
        "b\"");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->as_string(),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(Payload, RealAnswersDecode) {
    for (auto name : analysis_fixtures) {
        SCOPED_TRACE(std::string(name));
        const auto decoded = decode_payload(read_fixture(name));
        ASSERT_TRUE(decoded.has_value());
        ASSERT_TRUE(decoded->is_object());
        EXPECT_TRUE(decoded->as_object().contains("data"));
    }
}

TEST(Payload, JinxAnswerHasItsBuildFields) {
    const auto decoded = decode_payload(read_fixture(analysis_fixtures[0]));
    ASSERT_TRUE(decoded);
    const auto& data = decoded->at("data");
    EXPECT_EQ(data.at("core_items"), json_of(R"({"ids":[3032,3085,3031],
                          "ids_names":["Yun Tal Wildarrows","Runaan's Hurricane","Infinity Edge"]})"));
    EXPECT_EQ(data.at("summary"),
              json_of(R"({"average_stats":{"win_rate":0.53,"pick_rate":0.13}})"));
    EXPECT_EQ(data.at("fourth_items").as_array().size(), 3u);
    EXPECT_EQ(data.at("fifth_items").at(0), json_of(R"({"ids_names":["Bloodthirster"]})"));
    EXPECT_EQ(data.at("summoner_spells"), json_of(R"({"ids":[4,6]})"));
    // The answer reuses a class for another field of the same shape.
    EXPECT_EQ(data.at("skill_masteries"), json_of(R"({"ids":["Q","W","E"]})"));
    EXPECT_EQ(data.at("skills").at("order").as_array().size(), 15u);
    EXPECT_TRUE(std::string_view(data.at("counters_meta").at("message").as_string())
                    .starts_with("Insufficient matchup sample. "));
}

TEST(Payload, WukongAnswerHasPositionsAndDiagnostics) {
    const auto decoded = decode_payload(read_fixture(analysis_fixtures[1]));
    ASSERT_TRUE(decoded);
    const auto& positions = decoded->at("data").at("summary").at("positions").as_array();
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0].at("name"), "JUNGLE");
    EXPECT_EQ(positions[0].at("counters").at(2),
              json_of(R"({"champion_id":76,"champion_name":"Nidalee","play":791,"win":370})"));
    const auto& hint = decoded->at("_field_diagnostics").at("hint").as_string();
    EXPECT_NE(std::string_view(hint).find("\"[]\" before the dot"), std::string_view::npos);
}

}  // namespace
}  // namespace qf::opgg
