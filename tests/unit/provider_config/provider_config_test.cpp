/*
 * Tests reading the provider configuration from JSON text, its defaults, the request timeout
 * derived from it, and the override taken from the QUILLFORGE_PROVIDER value. read_provider_config
 * returns either a ProviderConfig or a read error, which describe_read_error renders with a line
 * and column. apply_provider_override takes a configuration already read plus a value that may be
 * absent; it changes only the provider kind or returns a ProviderError. The accepted and refused
 * texts and the override values are parameterised tables, each case named after its entry so
 * failures point at it.
 */
#include "build_data/provider_config.hpp"

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace qf {
namespace {

using namespace std::string_literals;

// The defaults with only the kind switched; every text that selects riot and sets nothing else
// should read as this.
ProviderConfig riot_default() {
    ProviderConfig c;
    c.provider = ProviderKind::riot;
    return c;
}

// A default-constructed config selects opgg, has no tier and no lockfile, and equals
// default_opgg_config in its opgg part; the literal checks pin each default value.
TEST(ProviderConfig, Defaults) {
    const ProviderConfig c;
    EXPECT_EQ(c.provider, ProviderKind::opgg);
    EXPECT_EQ(c.opgg, default_opgg_config());
    EXPECT_EQ(c.opgg.endpoint, "https://mcp-api.op.gg/mcp");
    EXPECT_EQ(c.opgg.tool, "lol_get_champion_analysis");
    EXPECT_EQ(c.opgg.matchup_tool, "lol_get_lane_matchup_guide");
    EXPECT_EQ(c.opgg.game_mode, "ranked");
    EXPECT_EQ(c.opgg.tier, std::nullopt);
    EXPECT_EQ(c.opgg.timeout_secs, 10U);
    EXPECT_EQ(c.opgg.label, "OP.GG");
    EXPECT_EQ(c.riot.data_root, "data/builds");
    EXPECT_EQ(c.riot.label, "quillforge");
    EXPECT_EQ(c.lockfile, std::nullopt);
    EXPECT_EQ(provider_kind_word(ProviderKind::opgg), "opgg");
    EXPECT_EQ(provider_kind_word(ProviderKind::riot), "riot");
}

// The timeout is timeout_secs in seconds, raised to a minimum of one second, so 0 and 1 both give
// one second and the default 10 gives ten.
TEST(ProviderConfig, RequestTimeout) {
    OpggConfig c;
    EXPECT_EQ(opgg_request_timeout(c), std::chrono::seconds(10));
    c.timeout_secs = 0;
    EXPECT_EQ(opgg_request_timeout(c), std::chrono::seconds(1));
    c.timeout_secs = 1;
    EXPECT_EQ(opgg_request_timeout(c), std::chrono::seconds(1));
    // A huge value stays a huge wait and never wraps into a short or negative one.
    c.timeout_secs = UINT64_MAX;
    // UINT64_MAX seconds cannot be held as a clock duration. The result must be more than 50 years
    // yet below half the largest steady_clock duration, leaving room to add it to a clock reading.
    const auto longest = opgg_request_timeout(c);
    EXPECT_GT(longest, std::chrono::hours(24 * 365 * 50));
    EXPECT_LT(longest, std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::duration::max()) /
                           2);
}

// One accepted text; expect edits a default ProviderConfig into the record that reading text
// should give.
struct Accepted {
    const char* name;
    std::string text;
    std::function<void(ProviderConfig&)> expect;  // turns the defaults into the expected record
};

class ReadAccepted : public testing::TestWithParam<Accepted> {};

// Starts from the defaults, applies the case's edit, and compares whole records. If the read
// fails, the reader's own message is shown.
TEST_P(ReadAccepted, GivesTheConfiguration) {
    const auto& p = GetParam();
    ProviderConfig expected;
    p.expect(expected);
    auto read = read_provider_config(p.text);
    ASSERT_TRUE(read) << describe_read_error(read.error());
    EXPECT_EQ(*read, expected);
}

// deep_array(3) gives "[[[]]]"; at 100000 levels it checks that skipping an unknown value does not
// fail on deep nesting.
std::string deep_array(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// The cases show the accepted shapes. An object may hold the keys provider, opgg, riot and
// lockfile. provider may be a word or a one-key object whose value is null. Keys are compared
// after unescaping. Unknown keys are skipped whatever they hold, even lone surrogates. An array
// gives the same fields by position, and a nested struct may also be an array of its fields that
// stops early.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadAccepted,
    testing::Values(
        Accepted{"EmptyObject", "{}", [](ProviderConfig&) {}},
        Accepted{"JsonWhiteSpaceAround", " \t\r\n{} \n\t\r", [](ProviderConfig&) {}},
        Accepted{"EmptyOpggObject", R"({"opgg":{}})", [](ProviderConfig&) {}},
        Accepted{"RiotByWord", R"({"provider":"riot"})",
                 [](ProviderConfig& c) { c = riot_default(); }},
        Accepted{"RiotByObject", R"({"provider":{"riot":null}})",
                 [](ProviderConfig& c) { c = riot_default(); }},
        Accepted{"OpggByObject", R"({"provider": { "opgg" : null }})", [](ProviderConfig&) {}},
        Accepted{"EscapedKeyMatches", R"({"pro\u0076ider":"riot"})",
                 [](ProviderConfig& c) { c = riot_default(); }},
        Accepted{"OnlyLabel", R"({"opgg":{"label":"My stats"}})",
                 [](ProviderConfig& c) { c.opgg.label = "My stats"; }},
        Accepted{"TimeoutZero", R"({"opgg":{"timeoutSecs":0}})",
                 [](ProviderConfig& c) { c.opgg.timeout_secs = 0; }},
        Accepted{"TimeoutMinusZero", R"({"opgg":{"timeoutSecs":-0}})",
                 [](ProviderConfig& c) { c.opgg.timeout_secs = 0; }},
        Accepted{"TimeoutLargest", R"({"opgg":{"timeoutSecs":18446744073709551615}})",
                 [](ProviderConfig& c) { c.opgg.timeout_secs = UINT64_MAX; }},
        Accepted{"NullTierIsAbsent", R"({"opgg":{"tier":null}})", [](ProviderConfig&) {}},
        Accepted{"Tier", R"({"opgg":{"tier":"emerald_plus"}})",
                 [](ProviderConfig& c) { c.opgg.tier = "emerald_plus"; }},
        Accepted{"NullLockfileIsAbsent", R"({"lockfile":null})", [](ProviderConfig&) {}},
        Accepted{
            "Lockfile", R"({"lockfile":"C:/Riot Games/League of Legends/lockfile"})",
            [](ProviderConfig& c) { c.lockfile = "C:/Riot Games/League of Legends/lockfile"; }},
        Accepted{"BlankEndpointKeptAsIs", R"({"opgg":{"endpoint":"   "}})",
                 [](ProviderConfig& c) { c.opgg.endpoint = "   "; }},
        Accepted{"RiotSection", R"({"riot":{"dataRoot":"/srv/builds","label":""}})",
                 [](ProviderConfig& c) {
                     // An empty label is kept as written rather than replaced by the default.
                     c.riot.data_root = "/srv/builds";
                     c.riot.label = "";
                 }},
        Accepted{
            "UnknownKeysSkipped",
            R"({"extra":[1,2,3],"provider":"riot","opgg":{"x":{"y":[null,true]}},"Provider":5})",
            [](ProviderConfig& c) { c = riot_default(); }},
        Accepted{"LoneSurrogatesInUnknownValues",
                 R"({"extra":"\ud83d","opgg":{"x":["\udc00"]},"provider":"riot"})",
                 [](ProviderConfig& c) { c = riot_default(); }},
        Accepted{"DeepUnknownValueSkipped", "{\"x\":" + deep_array(100000) + "}",
                 [](ProviderConfig&) {}},
        Accepted{"EmptyArray", "[]", [](ProviderConfig&) {}},
        Accepted{"ArrayWithKind", R"(["riot"])", [](ProviderConfig& c) { c = riot_default(); }},
        Accepted{
            "NestedArrayForms",
            R"([{"opgg":null},["http://127.0.0.1:9/mcp","a","m","aram","gold",3,"L"],["/b","B"],"/lock"])",
            [](ProviderConfig& c) {
                // The aggregate order endpoint, tool, matchup tool, game mode, tier, timeout
                // seconds, label matches the seven array elements one to one; the riot pair is
                // data root then label.
                c.opgg = {"http://127.0.0.1:9/mcp", "a", "m", "aram", "gold", 3, "L"};
                c.riot = {"/b", "B"};
                c.lockfile = "/lock";
            }},
        Accepted{"ShortOpggArray", R"({"opgg":["http://127.0.0.1:9/mcp"]})",
                 [](ProviderConfig& c) { c.opgg.endpoint = "http://127.0.0.1:9/mcp"; }}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused text with the reader's exact message. The position is one-based for lines; the
// column is that of the last character read, 0 when none was, as the Empty and StrayCharacter
// cases show.
struct Refused {
    const char* name;
    std::string text;
    std::string message;  // with its position
};

class ReadRefused : public testing::TestWithParam<Refused> {};

// has_position checks that every refusal carries a line and column, not just a message.
TEST_P(ReadRefused, GivesTheReaderMessage) {
    const auto& p = GetParam();
    auto read = read_provider_config(p.text);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().has_position());
    EXPECT_EQ(describe_read_error(read.error()), p.message);
}

// Notable rules here: a leading byte order mark is refused; a repeated key is refused even with
// the same value; kind words must be lowercase; null is refused for the nested structs and for
// plain string and number fields, though tier and lockfile accept it; timeoutSecs must be a
// non-negative integer literal within 64 bits, so 10.0 is refused; a lone surrogate is refused in
// a known string field although it is skipped in unknown values; more array elements than fields
// counts as trailing characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadRefused,
    testing::Values(
        Refused{"Empty", "", "EOF while parsing a value at line 1 column 0"},
        Refused{"Blank", " \n\t", "EOF while parsing a value at line 2 column 1"},
        Refused{"ByteOrderMark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        Refused{"ProviderTwice", R"({"provider":"opgg","provider":"opgg"})",
                "duplicate field `provider` at line 1 column 29"},
        Refused{"LabelTwice", R"({"opgg":{"label":"a","label":"a"}})",
                "duplicate field `label` at line 1 column 28"},
        Refused{"ProviderInCapitals", R"({"provider":"RIOT"})",
                "unknown variant `RIOT`, expected `opgg` or `riot` at line 1 column 18"},
        Refused{"ProviderLocal", R"({"provider":"local"})",
                "unknown variant `local`, expected `opgg` or `riot` at line 1 column 19"},
        Refused{"ProviderNull", R"({"provider":null})", "expected value at line 1 column 13"},
        Refused{"ProviderNumber", R"({"provider":1})", "expected value at line 1 column 13"},
        Refused{"ProviderObjectNotNull", R"({"provider":{"riot":1}})",
                "invalid type: integer `1`, expected unit at line 1 column 21"},
        Refused{"OpggNull", R"({"opgg":null})",
                "invalid type: null, expected struct OpggConfig at line 1 column 12"},
        Refused{"RiotNull", R"({"riot":null})",
                "invalid type: null, expected struct RiotConfig at line 1 column 12"},
        Refused{"RiotString", R"({"riot":"x"})",
                "invalid type: string \"x\", expected struct RiotConfig at line 1 column 11"},
        Refused{"TimeoutFraction", R"({"opgg":{"timeoutSecs":2.5}})",
                "invalid type: floating point `2.5`, expected u64 at line 1 column 26"},
        Refused{"TimeoutNegative", R"({"opgg":{"timeoutSecs":-1}})",
                "invalid value: integer `-1`, expected u64 at line 1 column 25"},
        Refused{"TimeoutWholeFloat", R"({"opgg":{"timeoutSecs":10.0}})",
                "invalid type: floating point `10.0`, expected u64 at line 1 column 27"},
        Refused{"TimeoutString", R"({"opgg":{"timeoutSecs":"10"}})",
                "invalid type: string \"10\", expected u64 at line 1 column 27"},
        Refused{"TimeoutNull", R"({"opgg":{"timeoutSecs":null}})",
                "invalid type: null, expected u64 at line 1 column 27"},
        Refused{"TimeoutBeyond64Bits", R"({"opgg":{"timeoutSecs":18446744073709551616}})",
                "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 43"},
        Refused{"ToolNull", R"({"opgg":{"tool":null}})",
                "invalid type: null, expected a string at line 1 column 20"},
        Refused{"LockfileNumber", R"({"lockfile":5})",
                "invalid type: integer `5`, expected path string at line 1 column 13"},
        Refused{"StrayCharacter", "{}x", "trailing characters at line 1 column 3"},
        Refused{"SecondValue", "{} {}", "trailing characters at line 1 column 4"},
        Refused{"FiveElements", R"(["riot",{},{},null,1])",
                "trailing characters at line 1 column 20"},
        Refused{"EightOpggElements", R"({"opgg":["e","t","m","g",null,1,"l","x"]})",
                "trailing characters at line 1 column 37"},
        Refused{"WholeFileString", R"("riot")",
                "invalid type: string \"riot\", expected struct ProviderConfig at line 1 column 6"},
        Refused{"UnknownValueMalformed", R"({"x":[1,}])", "expected value at line 1 column 9"},
        Refused{"TrailingComma", R"({"provider":"riot",})", "trailing comma at line 1 column 20"},
        Refused{"LoneSurrogateInALabel", R"({"opgg":{"label":"\ud83d"}})",
                "lone leading surrogate in hex escape at line 1 column 24"},
        Refused{"PositionOnLaterLine", "{\n  \"opgg\": {\n    \"label\": 7\n  }\n}",
                "invalid type: integer `7`, expected a string at line 3 column 14"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- QUILLFORGE_PROVIDER ----

ProviderConfig from_file() {
    // This config differs from the defaults in label, data root and lockfile, so an override that
    // changed anything besides the kind would show up in the whole-record comparison.
    ProviderConfig c;
    c.opgg.label = "Mine";
    c.riot.data_root = "/srv/builds";
    c.lockfile = "/tmp/lockfile";
    return c;
}

// value is the variable's content, nullopt when unset; kind is the kind expected afterwards.
struct Override {
    const char* name;
    std::optional<std::string> value;
    std::optional<ProviderKind> kind;  // nullopt: the configuration is left as it was
};

class ApplyOverride : public testing::TestWithParam<Override> {};

// The expected record is from_file, with provider replaced only when the case names a kind.
TEST_P(ApplyOverride, SetsOnlyTheKind) {
    const auto& p = GetParam();
    auto applied = apply_provider_override(from_file(), p.value);
    ASSERT_TRUE(applied) << describe_provider_error(applied.error());
    auto expected = from_file();
    if (p.kind) expected.provider = *p.kind;
    EXPECT_EQ(*applied, expected);
}

// Surrounding whitespace, including Unicode blanks, is trimmed. Empty, blank-only and not-UTF-8
// values leave the config unchanged. Letters match regardless of case. local and crawl select
// riot. The spellings in OpDotGg and OpUnderscoreGg select opgg, while op gg is refused below.
INSTANTIATE_TEST_SUITE_P(
    Values, ApplyOverride,
    testing::Values(Override{"Unset", std::nullopt, std::nullopt},
                    Override{"Empty", "", std::nullopt}, Override{"Blanks", " \t \n", std::nullopt},
                    Override{"UnicodeBlanks", "\u00A0\u3000", std::nullopt},
                    Override{"NotUtf8", "ri\xFFot", std::nullopt},
                    Override{"Riot", "riot", ProviderKind::riot},
                    Override{"RiotInCapitals", "RIOT", ProviderKind::riot},
                    Override{"LocalWithBlanks", "  local\t", ProviderKind::riot},
                    Override{"Crawl", "Crawl", ProviderKind::riot},
                    Override{"UnicodeBlanksAround", "\u2003riot\u00A0", ProviderKind::riot},
                    Override{"Opgg", "opgg", ProviderKind::opgg},
                    Override{"OpDotGg", "OP.GG", ProviderKind::opgg},
                    Override{"OpUnderscoreGg", "Op_Gg", ProviderKind::opgg}),
    [](const auto& info) { return std::string(info.param.name); });

// from_file keeps the default kind opgg, so this checks that switching to riot keeps every setting
// read from the file.
TEST(ApplyOverride, RiotOverOpggKeepsTheFileSettings) {
    auto applied = apply_provider_override(from_file(), "riot");
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->provider, ProviderKind::riot);
    EXPECT_EQ(applied->lockfile, std::filesystem::path("/tmp/lockfile"));
    EXPECT_EQ(applied->opgg.label, "Mine");
    EXPECT_EQ(applied->riot.data_root, "/srv/builds");
}

TEST(ApplyOverride, UnknownProviderIsAConfigError) {
    const std::pair<std::string, std::string> cases[] = {
        {" Foo ", R"(unknown provider "foo"; expected one of: opgg, riot)"},
        {"op gg", R"(unknown provider "op gg"; expected one of: opgg, riot)"},
        {"ÀRIOT", R"(unknown provider "Àriot"; expected one of: opgg, riot)"},
        {"a\"b\\c", R"(unknown provider "a\"b\\c"; expected one of: opgg, riot)"},
        {"x\x01y", R"(unknown provider "x\u{1}y"; expected one of: opgg, riot)"},
    };
    for (const auto& [value, detail] : cases) {
        auto applied = apply_provider_override(from_file(), value);
        ASSERT_FALSE(applied) << value;
        // Comparing with ProviderError::config(detail) checks the error kind and the detail text
        // together.
        EXPECT_EQ(applied.error(), ProviderError::config(detail));
        EXPECT_EQ(describe_provider_error(applied.error()),
                  "provider configuration is invalid: " + detail);
    }
}

}  // namespace
}  // namespace qf
