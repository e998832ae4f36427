/*
 * Checks the strict streaming reader against exact outcome strings. Each row names a reader in
 * outcome_of, which parses the whole text with whole() and turns the value or the error into one
 * line, so message, line and column are compared together. read_point shows the member protocol
 * that record readers follow: MemberSet tracks which names were seen, and require checks the
 * mandatory ones after the object closes. Further tests cover error kinds, depth limits on
 * captured and caller-opened containers, skipping without a depth limit, the positional array
 * form, peeking and capturing raw value text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "json/reader.hpp"

namespace {

using namespace std::string_view_literals;
using qf::json::Container;
using qf::json::MemberSet;
using qf::json::Reader;
using qf::json::ReadErrorKind;
using qf::json::ReadResult;

// A record with one required and one optional member, read the way the file formats read
// theirs.
struct Point {
    // The only member read_point insists on; it stays 0 until a value is read.
    std::uint32_t x = 0;
    // Stays empty both when the member is absent and when it is written as null.
    std::optional<std::string> label;
};

// Reads a Point from an object. read_object calls the lambda once per key, and each call either
// reads that member's value or passes it over. Every error is returned unchanged, so its position
// is wherever the reader stopped.
ReadResult<Point> read_point(Reader& r) {
    // A name's index here is its case number in the switch below, so 0 is x and 1 is label.
    static constexpr std::string_view names[] = {"x", "label"};
    // Built per call, so the record of which names were seen starts empty for every object read.
    MemberSet members(names);
    Point p;
    auto done = r.read_object("struct Point", [&](std::string_view key) -> ReadResult<void> {
        auto which = members.take(r, key);
        if (!which) return std::unexpected(which.error());
        switch (*which) {
            case 0: {
                auto x = r.read_u32();
                if (!x) return std::unexpected(x.error());
                p.x = *x;
                return {};
            }
            case 1: {
                // take_null consumes a literal null and reports true; otherwise the value is left
                // for read_string, so "label": null leaves label empty instead of failing as a
                // non-string.
                auto null = r.take_null();
                if (!null) return std::unexpected(null.error());
                if (*null) return {};
                auto label = r.read_string();
                if (!label) return std::unexpected(label.error());
                p.label = std::move(*label);
                return {};
            }
            // Any other index, as for the extra and junk members in the tests, has its value
            // passed over; skip_value still checks that the value is well formed.
            default:
                return r.skip_value();
        }
    });
    // Syntax, type and duplicate errors inside the object end the read before the required-member
    // check runs.
    if (!done) return std::unexpected(done.error());
    // Runs after the closing brace, so a missing x is reported there: for {"label":null} that is
    // column 14, the brace itself.
    if (auto m = members.require(r, {0}); !m) return std::unexpected(m.error());
    return p;
}

// Reads a whole document with `read` and then expects the end of the text.
template <class T>
ReadResult<T> whole(std::string_view text, const std::function<ReadResult<T>(Reader&)>& read) {
    // Reads one value, then finish requires that only whitespace follows, which turns {"x":1}x
    // into a trailing-characters error at column 8. A read error returns before finish is tried,
    // so it takes precedence.
    Reader r(text);
    auto v = read(r);
    if (!v) return v;
    if (auto end = r.finish(); !end) return std::unexpected(end.error());
    return v;
}

std::string outcome_of(std::string_view text, std::string_view what) {
    // Renders success as ok followed by the value and failure as the described error. if constexpr
    // picks the format by result type: a Point prints x and then the label, or - when it is empty;
    // a string prints raw; anything else goes through fmt.
    auto show = [](const auto& result) -> std::string {
        if (!result) return qf::json::describe_read_error(result.error());
        if constexpr (std::is_same_v<std::decay_t<decltype(*result)>, Point>)
            return "ok " + std::to_string(result->x) + " " + result->label.value_or("-");
        else if constexpr (std::is_same_v<std::decay_t<decltype(*result)>, std::string>)
            return "ok " + *result;
        else
            return "ok " + fmt::format("{}", *result);
    };
    // T is given explicitly, so read_point converts to the std::function parameter.
    if (what == "point") return show(whole<Point>(text, read_point));
    if (what == "u32")
        return show(whole<std::uint32_t>(text, [](Reader& r) { return r.read_u32(); }));
    if (what == "u64")
        return show(whole<std::uint64_t>(text, [](Reader& r) { return r.read_u64(); }));
    if (what == "i64")
        return show(whole<std::int64_t>(text, [](Reader& r) { return r.read_i64(); }));
    if (what == "f64") return show(whole<double>(text, [](Reader& r) { return r.read_f64(); }));
    if (what == "bool") return show(whole<bool>(text, [](Reader& r) { return r.read_bool(); }));
    if (what == "string")
        return show(whole<std::string>(text, [](Reader& r) { return r.read_string(); }));
    // read_unit accepts only null and yields no value, so success returns 0 and prints as ok 0.
    if (what == "unit")
        return show(whole<int>(text, [](Reader& r) -> ReadResult<int> {
            if (auto u = r.read_unit(); !u) return std::unexpected(u.error());
            return 0;
        }));
    // read_variant returns the index of the matched name. It takes either a bare string or an
    // object with exactly one member whose value is null, so {"utility": null} gives 4. The array
    // is static, so the capture-less lambda can refer to it.
    if (what == "role") {
        static constexpr std::string_view roles[] = {"top", "jungle", "middle", "bottom",
                                                     "utility"};
        return show(whole<std::size_t>(text, [](Reader& r) { return r.read_variant(roles); }));
    }
    // This overload takes the names as a braced list; with two names the error message joins them
    // with or, as the RIOT row shows.
    if (what == "provider")
        return show(whole<std::size_t>(text, [](Reader& r) {
            return r.read_variant({"opgg", "riot"});
        }));
    // skip_value passes over one value of any kind while still checking its syntax; 0 marks
    // success.
    if (what == "skip")
        return show(whole<int>(text, [](Reader& r) -> ReadResult<int> {
            if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
            return 0;
        }));
    // A reader name that matches nothing fails the current test and returns an empty outcome,
    // which matches no expected string.
    ADD_FAILURE() << "unknown reader " << what;
    return {};
}

// One table row: what picks the reader in outcome_of, text is the whole input, and outcome is the
// exact expected line.
struct Case {
    std::string_view what;
    std::string_view text;
    std::string_view outcome;
};

// Columns count bytes; the error for {"x" 1} points at column 6, the 1 found where the colon
// belonged. Rows run through a single reader call each, so an earlier failure cannot affect a
// later row.
TEST(StrictReader, OutcomesWithLineAndColumn) {
    const Case cases[] = {
        // Records: duplicate and missing members, unknown members, syntax around members.
        {"point", R"({"x": 7, "label": "a"})", "ok 7 a"},
        {"point", R"({"label": null, "x": 7, "extra": {"deep": [1, {"x": 2}]}})", "ok 7 -"},
        {"point", R"({"x":1,"x":2})", "duplicate field `x` at line 1 column 10"},
        {"point", R"({"x":1,"x":1})", "duplicate field `x` at line 1 column 10"},
        {"point", R"({"x":1,"\u0078":2})",
         "duplicate field `x` at line 1 column 15"},  // after unescaping
        {"point", R"({"label":null})", "missing field `x` at line 1 column 14"},
        {"point", "{\n  \"label\": \"a\"\n}", "missing field `x` at line 3 column 1"},
        {"point", R"({"X": 1, "x": 2})", "ok 2 -"},  // names are case-sensitive
        {"point", R"({"x":1}x)", "trailing characters at line 1 column 8"},
        {"point", "{\"x\":1} \n\t\r ", "ok 1 -"},
        {"point", R"({"x":1,})", "trailing comma at line 1 column 8"},
        {"point", R"({"x" 1})", "expected `:` at line 1 column 6"},
        {"point", R"({x:1})", "key must be a string at line 1 column 2"},
        {"point", R"({"x":1 "label":"a"})", "expected `,` or `}` at line 1 column 8"},
        {"point", R"({"x":1)", "EOF while parsing an object at line 1 column 6"},
        {"point", R"({"x":)", "EOF while parsing a value at line 1 column 5"},
        {"point", R"({"x")", "EOF while parsing an object at line 1 column 4"},
        {"point", R"([])", "invalid type: sequence, expected struct Point at line 1 column 0"},
        {"point", R"(null)", "invalid type: null, expected struct Point at line 1 column 4"},
        {"point", R"( "p")",
         "invalid type: string \"p\", expected struct Point at line 1 column 4"},
        {"point", "", "EOF while parsing a value at line 1 column 0"},
        {"point", "  \n ", "EOF while parsing a value at line 2 column 1"},
        {"point", "\xef\xbb\xbf{\"x\":1}", "expected value at line 1 column 1"},
        {"point", "{\"x\":1} // note", "trailing characters at line 1 column 9"},
        {"point", "{\"x\":1, /* c */ }", "key must be a string at line 1 column 9"},
        {"point", "{\n  \"x\": 1,\n  \"label\": 5\n}",
         "invalid type: integer `5`, expected a string at line 3 column 12"},
        // The column counts bytes: "é" takes two.
        {"point", R"({"label": "é", "x": -1})",
         "invalid value: integer `-1`, expected u32 at line 1 column 23"},
        // Unknown members are checked even though they are passed over.
        {"point", R"({"junk": [1, tru], "x": 1})", "expected ident at line 1 column 17"},
        {"point", R"({"junk": [1, 2,], "x": 1})", "trailing comma at line 1 column 16"},
        {"point", R"({"junk": {"a" 1}, "x": 1})", "expected `:` at line 1 column 15"},
        {"point", R"({"junk": {"a": 1,}, "x": 1})", "trailing comma at line 1 column 18"},
        {"point", R"({"junk": [1 2], "x": 1})", "expected `,` or `]` at line 1 column 13"},
        {"point", R"({"junk": "a\qb", "x": 1})", "invalid escape at line 1 column 13"},
        {"point", R"({"junk": 01, "x": 1})", "invalid number at line 1 column 11"},
        {"point", R"({"junk": [)", "EOF while parsing a value at line 1 column 10"},
        {"point", R"({"junk": {"a")", "EOF while parsing an object at line 1 column 13"},

        // Unsigned integers: out of range names the integer as written, beyond 64 bits too.
        {"u32", "4294967295", "ok 4294967295"},
        {"u32", "0", "ok 0"},
        {"u32", "-0", "ok 0"},
        {"u32", "-1", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
        {"u32", "4294967296",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
        {"u32", "123456789012345678901234567890",
         "invalid value: integer `123456789012345678901234567890`, expected u32 at line 1 column "
         "30"},
        {"u32", "1056.0", "invalid type: floating point `1056.0`, expected u32 at line 1 column 6"},
        {"u32", "1e3", "invalid type: floating point `1000.0`, expected u32 at line 1 column 3"},
        {"u32", "2.5", "invalid type: floating point `2.5`, expected u32 at line 1 column 3"},
        {"u32", R"("1056")", "invalid type: string \"1056\", expected u32 at line 1 column 6"},
        {"u32", "null", "invalid type: null, expected u32 at line 1 column 4"},
        {"u32", "true", "invalid type: boolean `true`, expected u32 at line 1 column 4"},
        {"u32", " {}", "invalid type: map, expected u32 at line 1 column 1"},
        {"u32", "01", "invalid number at line 1 column 2"},
        {"u32", "-", "EOF while parsing a value at line 1 column 1"},
        {"u32", "-x", "invalid number at line 1 column 2"},
        {"u32", "+1", "expected value at line 1 column 1"},
        {"u32", ".5", "expected value at line 1 column 1"},
        {"u32", "1.", "EOF while parsing a value at line 1 column 2"},
        {"u32", "1.x", "invalid number at line 1 column 3"},
        {"u32", "1e", "EOF while parsing a value at line 1 column 2"},
        {"u32", "nul", "EOF while parsing a value at line 1 column 3"},
        {"u32", "5 6", "trailing characters at line 1 column 3"},
        {"u64", "18446744073709551615", "ok 18446744073709551615"},
        {"u64", "18446744073709551616",
         "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 20"},
        {"u64", "-18446744073709551616",
         "invalid value: integer `-18446744073709551616`, expected u64 at line 1 column 21"},
        {"u64", "10.0", "invalid type: floating point `10.0`, expected u64 at line 1 column 4"},
        {"i64", "-9223372036854775808", "ok -9223372036854775808"},
        {"i64", "-9223372036854775809",
         "invalid value: integer `-9223372036854775809`, expected i64 at line 1 column 20"},
        {"i64", "9223372036854775808",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
        // Floating point: integers convert, huge integers too; out of range fails.
        {"f64", "52", "ok 52"},
        {"f64", "-0.5e1", "ok -5"},
        {"f64", "123456789012345678901234567890", "ok 1.2345678901234568e+29"},
        {"f64", "1e-400", "ok 0"},
        {"f64", "1e400", "number out of range at line 1 column 5"},
        {"f64", R"("0.5")", "invalid type: string \"0.5\", expected f64 at line 1 column 5"},
        {"bool", "false", "ok false"},
        {"bool", "1", "invalid type: integer `1`, expected a boolean at line 1 column 1"},
        {"bool", "tru", "EOF while parsing a value at line 1 column 3"},
        // Strings.
        {"string", R"("a\"b\\c\/\b\f\n\r\t")", "ok a\"b\\c/\b\f\n\r\t"},
        {"string", R"("\u00e9\ud83d\ude00 日本")", "ok é😀 日本"},
        {"string", R"("\u0000")", "ok \0"sv},
        {"string", "\"a\tb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"string", R"("\x")", "invalid escape at line 1 column 3"},
        {"string", R"("\u12g4")", "invalid escape at line 1 column 6"},
        {"string", R"("\u12")", "EOF while parsing a string at line 1 column 6"},
        {"string", R"("\ud800")", "lone leading surrogate in hex escape at line 1 column 7"},
        {"string", R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        {"string", R"("\udc00")", "lone trailing surrogate in hex escape at line 1 column 7"},
        {"string", R"("abc)", "EOF while parsing a string at line 1 column 4"},
        {"string", "\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"string", "\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
        {"string", "5", "invalid type: integer `5`, expected a string at line 1 column 1"},
        {"string", "-2.5e0",
         "invalid type: floating point `-2.5`, expected a string at line 1 column 6"},
        // The literal null.
        {"unit", " null ", "ok 0"},
        {"unit", "nulx", "expected ident at line 1 column 4"},
        {"unit", "0", "invalid type: integer `0`, expected unit at line 1 column 1"},
        // Words of a closed list.
        {"role", R"("middle")", "ok 2"},
        {"role", R"({"utility": null})", "ok 4"},
        {"role", R"( { "top" : null } )", "ok 0"},
        {"role", R"("mid")",
         "unknown variant `mid`, expected one of `top`, `jungle`, `middle`, `bottom`, `utility` at "
         "line 1 column 5"},
        {"role", R"("Middle")",
         "unknown variant `Middle`, expected one of `top`, `jungle`, `middle`, `bottom`, `utility` "
         "at line 1 column 8"},
        {"role", R"("")",
         "unknown variant ``, expected one of `top`, `jungle`, `middle`, `bottom`, `utility` at "
         "line 1 column 2"},
        {"role", R"({"mid": null})",
         "unknown variant `mid`, expected one of `top`, `jungle`, `middle`, `bottom`, `utility` at "
         "line 1 column 6"},
        {"role", R"({"middle": 1})",
         "invalid type: integer `1`, expected unit at line 1 column 12"},
        {"role", R"({"middle":null,"top":null})", "expected value at line 1 column 14"},
        {"role", R"({})", "expected value at line 1 column 2"},
        {"role", "5", "expected value at line 1 column 1"},
        {"role", "true", "expected value at line 1 column 1"},
        {"role", "[\"top\"]", "expected value at line 1 column 1"},
        {"role", "null", "expected value at line 1 column 1"},
        {"provider", R"("RIOT")",
         "unknown variant `RIOT`, expected `opgg` or `riot` at line 1 column 6"},
        // Skipping checks well-formedness at any size.
        {"skip",
         R"({"a": [1, -2.5e3, true, false, null, "x", {}, []], "b": {"c": {"d": "\u00e9"}}})",
         "ok 0"},
        {"skip", R"([1, {"a": 2} 3])", "expected `,` or `]` at line 1 column 14"},
        {"skip", R"([1, {"a": 2, }])", "trailing comma at line 1 column 14"},
        {"skip", R"({"a": 1 "b": 2})", "expected `,` or `}` at line 1 column 9"},
        {"skip", R"({"a": 1, 2: 3})", "key must be a string at line 1 column 10"},
        {"skip", "[", "EOF while parsing a value at line 1 column 1"},
        {"skip", "[1", "EOF while parsing a list at line 1 column 2"},
        {"skip", "x", "expected value at line 1 column 1"},
        // A lone surrogate escape is well-formed JSON: fine where the text is passed over,
        // an error only where it would have to become UTF-8.
        {"skip", R"(["\ud83d", "\udc00x", {"\ud800": "\ud800\u0041"}])", "ok 0"},
        {"point", R"({"x": 1, "extra": ["\ud83d"]})", "ok 1 -"},
        {"point", R"({"x": 1, "label": "\ud83d"})",
         "lone leading surrogate in hex escape at line 1 column 25"},
        {"point", R"({"x": 1, "\udc00": 2})",
         "lone trailing surrogate in hex escape at line 1 column 16"},
        {"skip", R"(["\ud83d\u12g4"])", "invalid escape at line 1 column 13"},
    };
    for (const Case& c : cases) {
        // All rows share one test, so this labels a failing row with its reader and input.
        SCOPED_TRACE(fmt::format("{} {}", c.what, c.text));
        EXPECT_EQ(outcome_of(c.text, c.what), c.outcome);
    }
}

// Checks that failures are also classified by kind, separately from their message text.
TEST(StrictReader, ErrorKinds) {
    struct KindCase {
        std::string_view what, text;
        ReadErrorKind kind;
    };
    const KindCase cases[] = {
        {"point", "{\"x\":1,}", ReadErrorKind::Syntax},
        {"point", "{\"x\":1", ReadErrorKind::Eof},
        {"point", "", ReadErrorKind::Eof},
        {"point", "{\"x\":1} 1", ReadErrorKind::TrailingCharacters},
        {"point", "{\"x\":\"1\"}", ReadErrorKind::InvalidType},
        {"point", "{\"x\":-1}", ReadErrorKind::InvalidValue},
        {"point", "{\"x\":1,\"x\":1}", ReadErrorKind::DuplicateField},
        {"point", "{}", ReadErrorKind::MissingField},
        {"role", "\"mid\"", ReadErrorKind::UnknownVariant},
        {"role", "1", ReadErrorKind::Syntax},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.what, c.text));
        Reader r(c.text);
        // Set in both branches below before it is compared.
        ReadErrorKind kind{};
        if (c.what == "point") {
            auto p = read_point(r);
            // finish runs only after a successful read, so a read error is kept and not replaced
            // by a trailing-text error.
            auto end = p ? r.finish() : ReadResult<void>(std::unexpected(p.error()));
            ASSERT_FALSE(end);
            kind = end.error().kind;
        } else {
            static constexpr std::string_view roles[] = {"top", "jungle", "middle", "bottom",
                                                         "utility"};
            // A bare number is neither a string nor an object, so the variant read fails as Syntax
            // rather than as an invalid type.
            auto v = r.read_variant(roles);
            ASSERT_FALSE(v);
            kind = v.error().kind;
        }
        EXPECT_EQ(kind, c.kind);
    }
}

// A million levels of arrays and of objects sit inside unknown members; both are passed over, and
// x is still read and the text fully consumed.
TEST(StrictReader, SkipsDeepNestingWithoutRecursion) {
    constexpr std::size_t depth = 1'000'000;
    std::string text = R"({"x": 3, "junk": )";
    text.append(depth, '[');
    text.append(depth, ']');
    text += R"(, "more": )";
    for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
    text += "null";
    text.append(depth, '}');
    text += "}";
    Reader r(text);
    auto p = read_point(r);
    ASSERT_TRUE(p) << qf::json::describe_read_error(p.error());
    EXPECT_EQ(p->x, 3U);
    EXPECT_TRUE(r.finish());

    // Unclosed deep nesting is an error, not a crash.
    std::string open(depth, '[');
    Reader bad(open);
    auto s = bad.skip_value();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, ReadErrorKind::Eof);
    // The error arises at end of input, so its column equals the text length, 1,000,000.
    EXPECT_EQ(s.error().column, depth);
}

// The default limit is 127 open levels, counting every container the reader is inside, whether the
// caller opened it or it lies inside a captured value.
TEST(StrictReader, DepthLimitOnHeldAndReadValues) {
    // The document's object is level 1; a held value inside it may add 126 levels.
    auto held = [](std::size_t levels) {
        std::string text = R"({"a":)";
        text.append(levels, '[');
        text.append(levels, ']');
        text += "}";
        Reader r(text);
        // Opening the object and taking key a puts the reader at level 1 before the capture
        // starts.
        auto open = r.begin_object();
        EXPECT_TRUE(open);
        auto key = r.next_member();
        EXPECT_TRUE(key && *key);
        // capture_value returns the raw source text of the whole value, or an error if reading it
        // fails.
        return r.capture_value();
    };
    auto ok = held(126);
    ASSERT_TRUE(ok);
    // 126 opening and 126 closing brackets make 252 bytes of captured text.
    EXPECT_EQ(ok->size(), 252U);
    auto deep = held(127);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().kind, ReadErrorKind::RecursionLimit);
    // The 127th [ would be level 128; {"a": is 5 bytes, so that bracket is at column 5 + 127 =
    // 132.
    EXPECT_EQ(qf::json::describe_read_error(deep.error()),
              "recursion limit exceeded at line 1 column 132");

    // Arrays opened by the caller count the same way.
    std::string nested(200, '[');
    Reader r(nested);
    std::size_t opened = 0;
    ReadResult<void> last;
    // Each begin_array opens one level and next_element moves to its first element; the loop stops
    // at the first failure, which stays in last.
    while ((last = r.begin_array())) {
        ++opened;
        ASSERT_TRUE(r.next_element());
    }
    // The 128th [ is refused, so exactly 127 are open when reading stops.
    EXPECT_EQ(opened, 127U);
    EXPECT_EQ(last.error().kind, ReadErrorKind::RecursionLimit);
    // That refused bracket is byte 128 of the text.
    EXPECT_EQ(last.error().column, 128U);

    // A smaller limit on purpose; skipping is not limited.
    Reader small("[[[1]]]", 2);
    ASSERT_TRUE(small.begin_array());
    ASSERT_TRUE(small.next_element());
    // Capturing all of [[[1]]] needs 3 levels, one more than the limit of 2.
    EXPECT_FALSE(Reader("[[[1]]]", 2).capture_value());
    // The same text skips without error because skip_value ignores the limit.
    EXPECT_TRUE(Reader("[[[1]]]", 2).skip_value());
}

// begin_record accepts a record as an object or as an array and reports which form it found; the
// array form is read by position.
TEST(StrictReader, PositionalFormAndPendingValues) {
    // [schemaVersion, champion, role]: fewer elements keep defaults, more fail.
    auto read3 = [](std::string_view text) -> std::string {
        Reader r(text);
        auto form = r.begin_record("struct Three");
        if (!form) return qf::json::describe_read_error(form.error());
        EXPECT_EQ(*form, Container::Array);
        std::string seen;
        // The callback gets each element's index, 0 and then 1; the result counts the elements
        // present, so [] gives 0 and [ 7 ] gives 1, and the remaining fields keep their defaults.
        // A third element fails, at column 6 for [1,2,3].
        auto n = r.read_positional(2, [&](std::size_t i) -> ReadResult<void> {
            auto null = r.take_null();
            if (!null) return std::unexpected(null.error());
            // A null element is consumed and recorded, not read as a number.
            if (*null) {
                seen += fmt::format("{}:null ", i);
                return {};
            }
            auto v = r.read_u32();
            if (!v) return std::unexpected(v.error());
            seen += fmt::format("{}:{} ", i, *v);
            return {};
        });
        if (!n) return qf::json::describe_read_error(n.error());
        if (auto end = r.finish(); !end) return qf::json::describe_read_error(end.error());
        // Output lists each element seen and then the count, e.g. [1, null] gives 0:1 1:null 2.
        return fmt::format("{}{}", seen, *n);
    };
    EXPECT_EQ(read3("[]"), "0");
    EXPECT_EQ(read3("[1, null]"), "0:1 1:null 2");
    EXPECT_EQ(read3("[ 7 ]"), "0:7 1");
    EXPECT_EQ(read3("[1,2,3]"), "trailing characters at line 1 column 6");
    EXPECT_EQ(read3("[1,2,]"), "trailing comma at line 1 column 6");
    EXPECT_EQ(read3("[1,2"), "EOF while parsing a list at line 1 column 4");
    EXPECT_EQ(read3("5"), "invalid type: integer `5`, expected struct Three at line 1 column 1");

    // A member or element whose value is not read is passed over.
    Reader r(R"({"a": [1, [2, 3], 4], "b": {"c": 5}, "d": 6})");
    ASSERT_TRUE(r.begin_object());
    std::string keys;
    for (;;) {
        auto key = r.next_member();
        ASSERT_TRUE(key);
        // An empty optional means the closing brace was reached and consumed.
        if (!*key) break;
        keys += **key;
        if (**key == "d") {
            auto v = r.read_u64();
            ASSERT_TRUE(v);
            EXPECT_EQ(*v, 6U);
        }
    }
    EXPECT_EQ(keys, "abd");
    EXPECT_TRUE(r.finish());
}

TEST(StrictReader, PeekAndCapture) {
    // peek reports what kind of value comes next, and capture_value takes a value's source text.
    Reader r(R"({"k" : [1, {"x": "y"}], "n": null, "s": "t", "f": false, "v": -1})");
    ASSERT_TRUE(r.begin_object());
    const qf::json::Token expected_tokens[] = {qf::json::Token::Array, qf::json::Token::Null,
                                               qf::json::Token::String, qf::json::Token::False,
                                               qf::json::Token::Number};
    for (const auto t : expected_tokens) {
        auto key = r.next_member();
        ASSERT_TRUE(key && *key);
        const std::string name(**key);
        // peek classifies the next value by its first token without consuming it, so the value can
        // still be captured or passed over afterwards.
        auto p = r.peek();
        ASSERT_TRUE(p);
        EXPECT_EQ(*p, t) << name;
        if (name == "k") {
            auto held = r.capture_value();
            ASSERT_TRUE(held);
            // The capture is the exact source slice, inner spaces included.
            EXPECT_EQ(*held, R"([1, {"x": "y"}])");
        }
    }
    // After the last member, next_member consumes the } and returns empty; peek then reports End,
    // since only end of input remains.
    auto end = r.next_member();
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end);
    auto at_end = r.peek();
    ASSERT_TRUE(at_end);
    EXPECT_EQ(*at_end, qf::json::Token::End);

    // A caller's own rule reported where reading stopped.
    Reader s("{\n \"games\": 1 }");
    // Every member value is skipped, so reading stops just after the closing brace.
    ASSERT_TRUE(s.read_object("map", [&](std::string_view) { return s.skip_value(); }));
    const auto e = s.error_here(qf::json::invalid_value("x", "y"));
    EXPECT_EQ(qf::json::describe_read_error(e), "invalid value: x, expected y at line 2 column 13");
}

}  // namespace
