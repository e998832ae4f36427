/*
 * Checks read_id_list and read_null reading straight from a Reader over each case's text. Each
 * table row holds the input and either the expected result or the full described error, with line
 * and column, plus the error kind. On success, read_id_list must also leave the reader able to
 * finish.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "json/id_list.hpp"

namespace {

using qf::json::Reader;
using qf::json::ReadErrorKind;

// Order and duplicates are kept, and both 0 and 4294967295 fit. Floats fail as the wrong type even
// when whole, while out-of-range integers, however many digits, fail as the wrong value and are
// printed in full.
TEST(ReadIdList, ListsAndFailures) {
    struct Case {
        std::string_view text;
        std::vector<std::uint32_t> ids;
        std::string_view error;  // empty: success
        // Success rows leave kind at its default, and it is never checked for them.
        ReadErrorKind kind = ReadErrorKind::Custom;
    };
    const Case cases[] = {
        {"[]", {}, ""},
        {" \n[1056, 0, 4294967295]", {1056, 0, 4294967295U}, ""},
        {"[3, 3, 1]", {3, 3, 1}, ""},
        {"null",
         {},
         "invalid type: null, expected a sequence at line 1 column 4",
         ReadErrorKind::InvalidType},
        {"{}",
         {},
         "invalid type: map, expected a sequence at line 1 column 0",
         ReadErrorKind::InvalidType},
        {"\"[1]\"",
         {},
         "invalid type: string \"[1]\", expected a sequence at line 1 column 5",
         ReadErrorKind::InvalidType},
        {"1056",
         {},
         "invalid type: integer `1056`, expected a sequence at line 1 column 4",
         ReadErrorKind::InvalidType},
        {"[-1]",
         {},
         "invalid value: integer `-1`, expected u32 at line 1 column 3",
         ReadErrorKind::InvalidValue},
        {"[1, 4294967296]",
         {},
         "invalid value: integer `4294967296`, expected u32 at line 1 column 14",
         ReadErrorKind::InvalidValue},
        {"[99999999999999999999999]",
         {},
         "invalid value: integer `99999999999999999999999`, expected u32 at line 1 column 24",
         ReadErrorKind::InvalidValue},
        {"[1056.0]",
         {},
         "invalid type: floating point `1056.0`, expected u32 at line 1 column 7",
         ReadErrorKind::InvalidType},
        {"[1e2]",
         {},
         "invalid type: floating point `100.0`, expected u32 at line 1 column 4",
         ReadErrorKind::InvalidType},
        {"[\"1056\"]",
         {},
         "invalid type: string \"1056\", expected u32 at line 1 column 7",
         ReadErrorKind::InvalidType},
        {"[null]",
         {},
         "invalid type: null, expected u32 at line 1 column 5",
         ReadErrorKind::InvalidType},
        {"[[1]]",
         {},
         "invalid type: sequence, expected u32 at line 1 column 1",
         ReadErrorKind::InvalidType},
        {"[1,]", {}, "trailing comma at line 1 column 4", ReadErrorKind::Syntax},
        {"[1 2]", {}, "expected `,` or `]` at line 1 column 4", ReadErrorKind::Syntax},
        {"[1", {}, "EOF while parsing a list at line 1 column 2", ReadErrorKind::Eof},
        {"", {}, "EOF while parsing a value at line 1 column 0", ReadErrorKind::Eof},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reader r(c.text);
        auto ids = qf::json::read_id_list(r);
        if (c.error.empty()) {
            ASSERT_TRUE(ids) << qf::json::describe_read_error(ids.error());
            EXPECT_EQ(*ids, c.ids);
            // The reader must still be able to finish after the list, so read_id_list has to
            // consume through the closing bracket.
            EXPECT_TRUE(r.finish());
        } else {
            ASSERT_FALSE(ids);
            EXPECT_EQ(qf::json::describe_read_error(ids.error()), c.error);
            EXPECT_EQ(ids.error().kind, c.kind);
        }
    }
}

// Only the literal null, after any JSON whitespace, reads as unit. A misspelt word fails by syntax
// where it goes wrong, and a cut-off literal fails at end of input.
TEST(ReadNull, OnlyTheLiteral) {
    struct Case {
        std::string_view text;
        std::string_view error;
        ReadErrorKind kind = ReadErrorKind::Custom;
    };
    const Case cases[] = {
        {"null", ""},
        {" \t\r\nnull", ""},
        {"1", "invalid type: integer `1`, expected unit at line 1 column 1",
         ReadErrorKind::InvalidType},
        {"false", "invalid type: boolean `false`, expected unit at line 1 column 5",
         ReadErrorKind::InvalidType},
        {"\"null\"", "invalid type: string \"null\", expected unit at line 1 column 6",
         ReadErrorKind::InvalidType},
        {"{}", "invalid type: map, expected unit at line 1 column 0", ReadErrorKind::InvalidType},
        {"[]", "invalid type: sequence, expected unit at line 1 column 0",
         ReadErrorKind::InvalidType},
        {"nil", "expected ident at line 1 column 2", ReadErrorKind::Syntax},
        {"Null", "expected value at line 1 column 1", ReadErrorKind::Syntax},
        {"nu", "EOF while parsing a value at line 1 column 2", ReadErrorKind::Eof},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reader r(c.text);
        auto n = qf::json::read_null(r);
        if (c.error.empty()) {
            EXPECT_TRUE(n) << qf::json::describe_read_error(n.error());
        } else {
            ASSERT_FALSE(n);
            // The described text is the message with the reader's position appended.
            EXPECT_EQ(qf::json::describe_read_error(n.error()), c.error);
            EXPECT_EQ(n.error().kind, c.kind);
        }
    }
}

}  // namespace
