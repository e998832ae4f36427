/*
 * Exercises parse_build_file, which reads a build document either as an object of named members or
 * as an array giving the same members by position, and inner records take the same two forms.
 * ParseAccepted parses each text with parsed and then runs the case's own checks on the resulting
 * BuildFile. ParseRefused requires a failure and compares both its kind and its described message,
 * which ends with the fault's line and column. Members left out keep defaults, and unknown members
 * are passed over. The cases pin down which nulls, numbers and enum spellings are accepted.
 */
#include "build_data/riot/build_file.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace qf {
namespace {

// Gives depth opening brackets followed by as many closing ones, so nested_arrays(2) is "[[]]".
// Used to probe the nesting limit.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string repeated(std::string_view part, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

// A refusal records a test failure showing the text and message, then yields a default BuildFile
// so the caller's checks run on defaults instead of reading an empty result.
BuildFile parsed(const std::string& text) {
    auto file = parse_build_file(text);
    EXPECT_TRUE(file) << text << "\n" << describe_read_error(file.error());
    return file ? std::move(*file) : BuildFile{};
}

// With every member absent, schema_version falls back to 1, optional scalars and records stay
// empty, and every list is empty.
void expect_defaults(const BuildFile& f) {
    EXPECT_EQ(f.schema_version, 1U);
    EXPECT_FALSE(f.champion);
    EXPECT_FALSE(f.role);
    EXPECT_FALSE(f.patch);
    EXPECT_FALSE(f.region);
    EXPECT_FALSE(f.tier);
    EXPECT_FALSE(f.updated_at);
    EXPECT_FALSE(f.stats);
    EXPECT_TRUE(f.items.starters.empty() && f.items.boots.empty() && f.items.core.empty() &&
                f.items.situational.empty());
    EXPECT_TRUE(f.runes.empty());
    EXPECT_TRUE(f.summoners.empty());
    EXPECT_TRUE(f.skills.priority.empty() && f.skills.order.empty());
}

// An empty array fills no positions, so it gives the same defaults as an empty object. Blanks
// around the value, including CR, LF and tab, are allowed.
TEST(BuildFile, EmptyObjectAndEmptyArrayAreAllDefaults) {
    expect_defaults(parsed("{}"));
    expect_defaults(parsed("[]"));
    expect_defaults(parsed(" \n{ } \r\n\t "));
}

TEST(BuildFile, CompleteFile) {
    const auto f = parsed(R"({
      "schemaVersion": 1,
      "champion": { "key": "Ahri", "name": "Ahri", "id": 103 },
      "role": "middle", "patch": "16.17.1", "region": "global", "tier": "Diamond",
      "updatedAt": "2025-06-18",
      "stats": { "games": 5400, "winRate": 0.512, "pickRate": 0.094, "banRate": 0.031 },
      "items": {
        "starters": [ { "items": [1056, 2003, 2003], "games": 2000, "winRate": 0.514 } ],
        "core": [ { "label": "Core build", "items": [6655, 4645, 3089], "games": 1200 } ],
        "situational": [ { "items": [3157] }, { "items": [3135] } ]
      },
      "runes": [ { "label": "Runes", "primaryStyle": 8100, "secondaryStyle": 8200,
                   "primary": [8112, 8139, 8138, 8135], "secondary": [8226, 8210],
                   "shards": [5008, 5008, 5001], "games": 4210, "winRate": 0.519 } ],
      "summoners": [ { "spells": [4, 14], "banRate": 0.5 } ],
      "skills": { "priority": ["Q", "W", "E"], "order": ["Q", "W", "E", "Q", "R"] }
    })");
    ASSERT_TRUE(f.champion);
    EXPECT_EQ(f.champion->key, "Ahri");
    EXPECT_EQ(f.champion->id, 103U);
    EXPECT_EQ(f.role, Role::middle);
    EXPECT_EQ(f.updated_at, "2025-06-18");
    ASSERT_TRUE(f.stats);
    EXPECT_EQ(f.stats->games, 5400U);
    EXPECT_EQ(f.stats->ban_rate, 0.031);
    // Group statistics are flat members of the group: games and winRate fill stats, and the
    // missing pickRate stays empty.
    ASSERT_EQ(f.items.starters.size(), 1U);
    EXPECT_EQ(f.items.starters[0].items, (std::vector<std::uint32_t>{1056, 2003, 2003}));
    EXPECT_EQ(f.items.starters[0].stats.games, 2000U);
    EXPECT_EQ(f.items.starters[0].stats.win_rate, 0.514);
    EXPECT_FALSE(f.items.starters[0].stats.pick_rate);
    // A list member left out, such as boots, is an empty list, not an absent one.
    EXPECT_TRUE(f.items.boots.empty());
    EXPECT_EQ(f.items.core[0].label, "Core build");
    ASSERT_EQ(f.items.situational.size(), 2U);
    EXPECT_EQ(f.items.situational[1].items, (std::vector<std::uint32_t>{3135}));
    // A group with no statistics members reports any() as false.
    EXPECT_FALSE(f.items.situational[1].stats.any());
    ASSERT_EQ(f.runes.size(), 1U);
    EXPECT_EQ(f.runes[0].primary_style, 8100U);
    EXPECT_EQ(f.runes[0].shards, (std::vector<std::uint32_t>{5008, 5008, 5001}));
    EXPECT_EQ(f.runes[0].stats.games, 4210U);
    ASSERT_EQ(f.summoners.size(), 1U);
    EXPECT_EQ(f.summoners[0].spells, (std::vector<std::uint32_t>{4, 14}));
    EXPECT_EQ(f.summoners[0].stats.ban_rate, 0.5);
    EXPECT_FALSE(f.summoners[0].stats.games);
    EXPECT_EQ(f.skills.priority, (std::vector{SkillSlot::Q, SkillSlot::W, SkillSlot::E}));
    EXPECT_EQ(f.skills.order.back(), SkillSlot::R);
}

// One accepted text, paired with the checks to run on its parsed BuildFile.
struct Accepted {
    const char* name;
    std::string text;
    std::function<void(const BuildFile&)> check;
};

class ParseAccepted : public testing::TestWithParam<Accepted> {};

// parsed already fails the test on a refusal, so the check only needs to look at values.
TEST_P(ParseAccepted, Reads) { GetParam().check(parsed(GetParam().text)); }

// Test names come from each case's name field, so the names must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseAccepted,
    testing::Values(
        Accepted{"ArrayFormByPosition", R"([1, null, "middle"])",
                 [](const BuildFile& f) {
                     // In array form, members are given by position: schemaVersion first, champion
                     // second, role third. A null leaves its member absent, and a short array
                     // leaves the rest at their defaults.
                     EXPECT_EQ(f.schema_version, 1U);
                     EXPECT_FALSE(f.champion);
                     EXPECT_EQ(f.role, Role::middle);
                 }},
        Accepted{"NestedArrayForms",
                 R"([2, ["Ahri", null, 103], null, null, null, null, null, [10, null, 0.5],
                     [[], [{"items": [3020]}]], [], [], [["R"], ["Q", "Q"]]])",
                 [](const BuildFile& f) {
                     // Of the twelve positions, the eighth is stats, the ninth items and the
                     // twelfth skills. The five nulls after champion leave role and the texts
                     // absent. The champion array runs key, name, id, so its null name stays
                     // empty. Stats run games, winRate, pickRate. Items run starters then boots,
                     // so 3020 lands in boots. Skills run priority then order.
                     EXPECT_EQ(f.schema_version, 2U);
                     ASSERT_TRUE(f.champion);
                     EXPECT_EQ(f.champion->key, "Ahri");
                     EXPECT_FALSE(f.champion->name);
                     EXPECT_EQ(f.champion->id, 103U);
                     ASSERT_TRUE(f.stats);
                     EXPECT_EQ(f.stats->games, 10U);
                     EXPECT_FALSE(f.stats->win_rate);
                     EXPECT_EQ(f.stats->pick_rate, 0.5);
                     ASSERT_EQ(f.items.boots.size(), 1U);
                     EXPECT_EQ(f.items.boots[0].items[0], 3020U);
                     EXPECT_EQ(f.skills.priority, std::vector{SkillSlot::R});
                     EXPECT_EQ(f.skills.order.size(), 2U);
                 }},
        Accepted{"SchemaVersionZero", R"({"schemaVersion":0})",
                 [](const BuildFile& f) { EXPECT_EQ(f.schema_version, 0U); }},
        Accepted{"NullRoleIsAbsent", R"({"role":null})",
                 [](const BuildFile& f) { EXPECT_FALSE(f.role); }},
        Accepted{"RoleAsOneMemberObject", R"({"role":{"middle":null}})",
                 [](const BuildFile& f) { EXPECT_EQ(f.role, Role::middle); }},
        Accepted{"SkillLetterAsOneMemberObject", R"({"skills":{"order":[{"E":null},"R"]}})",
                 [](const BuildFile& f) {
                     // A letter, like a role, may be a one-member object whose value is null.
                     // Plain texts and such objects can mix in one list.
                     EXPECT_EQ(f.skills.order, (std::vector{SkillSlot::E, SkillSlot::R}));
                 }},
        Accepted{"TwentyFiveLetters",
                 R"({"skills":{"order":[)" + repeated("\"W\",", 24) + R"("R"]}})",
                 [](const BuildFile& f) {
                     // 24 copies of "W" plus a final "R" make 25 letters, and all of them are
                     // kept.
                     EXPECT_EQ(f.skills.order.size(), 25U);
                     EXPECT_EQ(f.skills.order.back(), SkillSlot::R);
                 }},
        Accepted{"NullStatsAndChampionAreAbsent", R"({"stats":null,"champion":null})",
                 [](const BuildFile& f) {
                     // Null leaves stats and champion absent. The refused cases show that null is
                     // refused for items, runes, summoners and skills.
                     EXPECT_FALSE(f.stats);
                     EXPECT_FALSE(f.champion);
                 }},
        Accepted{"EmptyStatsIsPresentWithoutValues", R"({"stats":{}})",
                 [](const BuildFile& f) {
                     // An empty object still makes stats present; any() is what tells whether it
                     // holds a value.
                     ASSERT_TRUE(f.stats);
                     EXPECT_FALSE(f.stats->any());
                 }},
        Accepted{
            "FlatGroupStatistics",
            R"({"items":{"core":[{"items":[1056],"games":1200,"winRate":0.53,"pickRate":null}]}})",
            [](const BuildFile& f) {
                // A null rate reads as absent. In the next case, a nested "stats" object in a
                // group is just an unknown member and leaves the group's statistics empty.
                const auto& s = f.items.core.at(0).stats;
                EXPECT_EQ(s.games, 1200U);
                EXPECT_EQ(s.win_rate, 0.53);
                EXPECT_FALSE(s.pick_rate);
                EXPECT_FALSE(s.ban_rate);
            }},
        Accepted{"NestedStatsInGroupIsUnlisted",
                 R"({"items":{"core":[{"items":[1056],"stats":{"games":1200}}]}})",
                 [](const BuildFile& f) { EXPECT_FALSE(f.items.core.at(0).stats.any()); }},
        Accepted{
            "LargestId", R"({"items":{"core":[{"items":[4294967295, 0]}]}})",
            [](const BuildFile& f) {
                // 4294967295, the largest uint32_t, and 0 are both accepted as ids.
                EXPECT_EQ(f.items.core.at(0).items, (std::vector<std::uint32_t>{4294967295U, 0}));
            }},
        Accepted{"RateIsNotRangeChecked",
                 R"({"stats":{"winRate":52,"games":18446744073709551615}})",
                 [](const BuildFile& f) {
                     // A rate of 52 is kept as is, with no check that it lies between 0 and 1.
                     // Games takes the full uint64_t range, up to 18446744073709551615.
                     EXPECT_EQ(f.stats->win_rate, 52.0);
                     EXPECT_EQ(f.stats->games, UINT64_MAX);
                 }},
        Accepted{"UnlistedMembersIgnored",
                 R"({"notes":{"a":[1,{"b":null}]},"Role":"nonsense","role":"top",
                     "runes":[{"icon":"x.png","stats":[1,2],"primary":[8112]}],
                     "summoners":[{"spells":[4],"note":true}]})",
                 [](const BuildFile& f) {
                     // Member names are case-sensitive, so "Role" is an unknown member whose value
                     // goes unchecked. A rune page's "stats" member is unknown too, so the page's
                     // flat statistics stay empty.
                     EXPECT_EQ(f.role, Role::top);
                     EXPECT_EQ(f.runes.at(0).primary, std::vector<std::uint32_t>{8112});
                     EXPECT_FALSE(f.runes.at(0).stats.any());
                 }},
        Accepted{"DeepUnlistedValueOutsideRecordsIsSkipped",
                 "{\"notes\":" + nested_arrays(200000) + ",\"patch\":\"16.1\"}",
                 [](const BuildFile& f) { EXPECT_EQ(f.patch, "16.1"); }},
        Accepted{"HeldValueAtTheDepthLimit",
                 // document 1, items 2, core 3, group 4, then 123 levels: 127.
                 R"({"items":{"core":[{"x":)" + nested_arrays(123) + "}]}}",
                 [](const BuildFile& f) { EXPECT_EQ(f.items.core.size(), 1U); }},
        Accepted{
            "MembersInAnyOrderKeepListOrder",
            R"({"skills":{"order":["E","Q"]},"items":{"boots":[{"items":[2]},{"items":[1]}]},"schemaVersion":1})",
            [](const BuildFile& f) {
                // Members may come in any order, even with schemaVersion last, while each list
                // keeps its elements in document order.
                EXPECT_EQ(f.skills.order, (std::vector{SkillSlot::E, SkillSlot::Q}));
                EXPECT_EQ(f.items.boots.at(0).items[0], 2U);
                EXPECT_EQ(f.items.boots.at(1).items[0], 1U);
            }},
        // Unknown members, passed over or held beside a record's statistics.
        Accepted{"LoneSurrogatesInUnknownValues",
                 R"({"notes":"\ud83d","items":{"core":[{"items":[7],"note":["\udc00"]}]}})",
                 [](const BuildFile& f) {
                     ASSERT_EQ(f.items.core.size(), 1U);
                     EXPECT_EQ(f.items.core[0].items, (std::vector<std::uint32_t>{7}));
                 }},
        Accepted{"EscapesDecoded", R"({"patch":"a\"b\u00e9\n"})",
                 [](const BuildFile& f) { EXPECT_EQ(f.patch, "a\"b\xC3\xA9\n"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A text the parser must refuse, with the expected error kind and the full described message.
struct Refused {
    const char* name;
    std::string text;
    json::ReadErrorKind kind;
    std::string message;  // with its position
};

// In SurplusArrayElement the array form has twelve positions, and the twelfth element, `{}`, fills
// the last one. The following `5` at column 51 is therefore reported as trailing characters.
class ParseRefused : public testing::TestWithParam<Refused> {};

TEST_P(ParseRefused, FailsWithKindAndPosition) {
    const auto& p = GetParam();
    // The record's own members are reported before its statistics values. So in
    // OwnFailureBeforeHeldFailure the integer label at column 32 is named, even though the bad
    // games value comes first.
    auto file = parse_build_file(p.text);
    ASSERT_FALSE(file);
    // Columns count bytes, not characters. In ColumnCountsBytes the two-byte é puts the stray x at
    // column 41, one past its character count.
    EXPECT_EQ(describe_read_error(file.error()), p.message);
    // A number of the wrong form is a type fault, while a well-formed integer out of range is a
    // value fault. So 1.0 gives InvalidType, but -1 and 4294967296 give InvalidValue. Integers
    // beyond 64 bits are still quoted in full.
    EXPECT_EQ(file.error().kind, p.kind);
    EXPECT_TRUE(file.error().has_position());
}

using K = json::ReadErrorKind;
// Roles must match these texts exactly. An alias, a capital, a leading blank or "none" is an
// unknown variant. A number, or a one-member object with a second member, is a syntax fault. A
// non-null value inside the object is a type fault.
constexpr auto roles_expected = "expected one of `top`, `jungle`, `middle`, `bottom`, `utility`";
// Skill letters are upper case only, and an empty text is an unknown variant. A null or a number
// in a letter list is a syntax fault, not a type fault.
constexpr auto letters_expected = "expected one of `Q`, `W`, `E`, `R`";

// Nesting depth counts every open object or array: the document is 1, items 2, core 3 and the
// group 4. So 123 more arrays reach 127 and load, while 124 reach 128 and fail at the last opening
// bracket. That bracket sits at column 147, because the prefix `{"items":{"core":[{"x":` is 23
// bytes. Unknown members at the top level are passed over without this limit, as the 200000-level
// case shows.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseRefused,
    testing::Values(
        Refused{"Empty", "", K::Eof, "EOF while parsing a value at line 1 column 0"},
        Refused{"OnlyBlanks", "  \n ", K::Eof, "EOF while parsing a value at line 2 column 1"},
        Refused{"NullDocument", "null", K::InvalidType,
                "invalid type: null, expected struct BuildFile at line 1 column 4"},
        Refused{"StringDocument", R"("x")", K::InvalidType,
                "invalid type: string \"x\", expected struct BuildFile at line 1 column 3"},
        Refused{"ByteOrderMark", "\xEF\xBB\xBF{}", K::Syntax, "expected value at line 1 column 1"},
        Refused{"Comment", "{ // x\n}", K::Syntax, "key must be a string at line 1 column 3"},
        Refused{"TrailingComma", R"({"patch":"1",})", K::Syntax,
                "trailing comma at line 1 column 14"},
        Refused{"TrailingCharacters", "{} x", K::TrailingCharacters,
                "trailing characters at line 1 column 4"},
        Refused{"SurplusArrayElement", "[1,null,null,null,null,null,null,null,{},[],[],{},5]",
                K::TrailingCharacters, "trailing characters at line 1 column 51"},
        Refused{"LoneSurrogateInPatch", R"({"patch":"\ud83d"})", K::Syntax,
                "lone leading surrogate in hex escape at line 1 column 16"},
        Refused{"SchemaVersionFloat", R"({"schemaVersion":1.0})", K::InvalidType,
                "invalid type: floating point `1.0`, expected u32 at line 1 column 20"},
        Refused{"SchemaVersionString", R"({"schemaVersion":"1"})", K::InvalidType,
                "invalid type: string \"1\", expected u32 at line 1 column 20"},
        Refused{"SchemaVersionNull", R"({"schemaVersion":null})", K::InvalidType,
                "invalid type: null, expected u32 at line 1 column 21"},
        Refused{"SchemaVersionNegative", R"({"schemaVersion":-1})", K::InvalidValue,
                "invalid value: integer `-1`, expected u32 at line 1 column 19"},
        Refused{"RoleAlias", R"({"role":"mid"})", K::UnknownVariant,
                std::string("unknown variant `mid`, ") + roles_expected + " at line 1 column 13"},
        Refused{
            "RoleCapital", R"({"role":"Middle"})", K::UnknownVariant,
            std::string("unknown variant `Middle`, ") + roles_expected + " at line 1 column 16"},
        Refused{
            "RoleBlank", R"({"role":" middle"})", K::UnknownVariant,
            std::string("unknown variant ` middle`, ") + roles_expected + " at line 1 column 17"},
        Refused{"RoleNone", R"({"role":"none"})", K::UnknownVariant,
                std::string("unknown variant `none`, ") + roles_expected + " at line 1 column 14"},
        Refused{"RoleNumber", R"({"role":3})", K::Syntax, "expected value at line 1 column 9"},
        Refused{"RoleObjectNotNull", R"({"role":{"top":1}})", K::InvalidType,
                "invalid type: integer `1`, expected unit at line 1 column 16"},
        Refused{"RoleObjectSecondMember", R"({"role":{"top":null,"jungle":null}})", K::Syntax,
                "expected value at line 1 column 19"},
        Refused{"LetterLowerCase", R"({"skills":{"priority":["q"]}})", K::UnknownVariant,
                std::string("unknown variant `q`, ") + letters_expected + " at line 1 column 26"},
        Refused{"LetterUnknown", R"({"skills":{"order":["P"]}})", K::UnknownVariant,
                std::string("unknown variant `P`, ") + letters_expected + " at line 1 column 23"},
        Refused{"LetterEmpty", R"({"skills":{"order":[""]}})", K::UnknownVariant,
                std::string("unknown variant ``, ") + letters_expected + " at line 1 column 22"},
        Refused{"LetterNull", R"({"skills":{"order":["Q",null]}})", K::Syntax,
                "expected value at line 1 column 25"},
        Refused{"LetterNumber", R"({"skills":{"order":[1]}})", K::Syntax,
                "expected value at line 1 column 21"},
        Refused{"ItemsNull", R"({"items":null})", K::InvalidType,
                "invalid type: null, expected struct FileItems at line 1 column 13"},
        Refused{"RunesNull", R"({"runes":null})", K::InvalidType,
                "invalid type: null, expected a sequence at line 1 column 13"},
        Refused{"SummonersNull", R"({"summoners":null})", K::InvalidType,
                "invalid type: null, expected a sequence at line 1 column 17"},
        Refused{"SkillsNull", R"({"skills":null})", K::InvalidType,
                "invalid type: null, expected struct FileSkills at line 1 column 14"},
        Refused{"CoreNull", R"({"items":{"core":null}})", K::InvalidType,
                "invalid type: null, expected a sequence at line 1 column 21"},
        Refused{"GroupItemsNull", R"({"items":{"core":[{"items":null}]}})", K::InvalidType,
                "invalid type: null, expected a sequence at line 1 column 31"},
        Refused{"ChampionString", R"({"champion":"Ahri"})", K::InvalidType,
                "invalid type: string \"Ahri\", expected struct FileChampion at line 1 column 18"},
        Refused{"StatsList", R"({"stats":{"games":[]}})", K::InvalidType,
                "invalid type: sequence, expected u64 at line 1 column 18"},
        Refused{"IdString", R"({"items":{"core":[{"items":["1056"]}]}})", K::InvalidType,
                "invalid type: string \"1056\", expected u32 at line 1 column 34"},
        Refused{"IdFloat", R"({"items":{"core":[{"items":[1056.0]}]}})", K::InvalidType,
                "invalid type: floating point `1056.0`, expected u32 at line 1 column 34"},
        Refused{"IdNegative", R"({"items":{"core":[{"items":[-1]}]}})", K::InvalidValue,
                "invalid value: integer `-1`, expected u32 at line 1 column 30"},
        Refused{"IdTooLarge", R"({"items":{"core":[{"items":[4294967296]}]}})", K::InvalidValue,
                "invalid value: integer `4294967296`, expected u32 at line 1 column 38"},
        Refused{"IdBeyond64Bits", R"({"runes":[{"shards":[123456789012345678901234567890]}]})",
                K::InvalidValue,
                "invalid value: integer `123456789012345678901234567890`, expected u32 at line "
                "1 column 51"},
        Refused{"GroupGamesFloat", R"({"items":{"core":[{"games":1200.0,"items":[]}]}})",
                K::InvalidType,
                "invalid type: floating point `1200.0`, expected u64 at line 1 column 45"},
        Refused{"GroupGamesBeyond64Bits", R"({"summoners":[{"games":18446744073709551616}]})",
                K::InvalidValue,
                "invalid value: integer `18446744073709551616`, expected u64 at line 1 column "
                "44"},
        Refused{"TopGamesNegative", R"({"stats":{"games":-5}})", K::InvalidValue,
                "invalid value: integer `-5`, expected u64 at line 1 column 20"},
        Refused{"GroupRateString", R"({"runes":[{"winRate":"52%"}]})", K::InvalidType,
                "invalid type: string \"52%\", expected f64 at line 1 column 27"},
        Refused{"GroupAsArray", R"({"items":{"core":[[1056]]}})", K::InvalidType,
                "invalid type: sequence, expected struct FileItemGroup at line 1 column 18"},
        Refused{"NullGroup", R"({"items":{"core":[null]}})", K::InvalidType,
                "invalid type: null, expected struct FileItemGroup at line 1 column 22"},
        Refused{"RunePageAsArray", R"({"runes":[[]]})", K::InvalidType,
                "invalid type: sequence, expected struct FileRunePage at line 1 column 10"},
        Refused{"SummonerSetString", R"({"summoners":["x"]})", K::InvalidType,
                "invalid type: string \"x\", expected struct FileSummonerSet at line 1 column 17"},
        Refused{"MemberTwice", R"({"patch":"1","patch":"1"})", K::DuplicateField,
                "duplicate field `patch` at line 1 column 20"},
        Refused{"OwnMemberTwiceInGroup", R"({"items":{"core":[{"items":[],"items":[]}]}})",
                K::DuplicateField, "duplicate field `items` at line 1 column 37"},
        Refused{"GamesTwiceInRunePage", R"({"runes":[{"games":1,"label":"x","games":1}]})",
                K::DuplicateField, "duplicate field `games` at line 1 column 43"},
        Refused{"OwnFailureBeforeHeldFailure", R"({"runes":[{"games":"x","label":5}]})",
                K::InvalidType, "invalid type: integer `5`, expected a string at line 1 column 32"},
        Refused{"HeldValueBeyondTheDepthLimit",
                R"({"items":{"core":[{"x":)" + nested_arrays(124) + "}]}}", K::RecursionLimit,
                "recursion limit exceeded at line 1 column 147"},
        Refused{"FailureOnThirdLine", "{\n  \"patch\": \"1\",\n  \"region\": 5\n}", K::InvalidType,
                "invalid type: integer `5`, expected a string at line 3 column 13"},
        Refused{"ColumnCountsBytes",
                "{\"items\":{\"core\":[{\"label\":\"\xC3\xA9\",\"items\":x}]}}", K::Syntax,
                "expected value at line 1 column 41"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qf
