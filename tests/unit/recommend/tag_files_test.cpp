// The strict readers of the two tag files and the order in which the store reports faults.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/id_list.hpp"
#include "recommend/tag_files.hpp"
#include "recommend/tag_store.hpp"
#include "text/decimal.hpp"

namespace {

using namespace qf::recommend;

// A valid champion record and item record, to build small documents from.
constexpr std::string_view aatrox =
    R"({"id": 266, "name": "Aatrox", "damageType": "ad", "sustain": true, "hardCC": true,
        "dive": false, "poke": false, "frontline": true, "engage": true})";

// Builds a champions document around the given records; `top` is pasted verbatim between
// schemaVersion and the champions member, so a caller adding top-level members must end them with
// ", " to keep the JSON valid.
std::string champions_doc(std::string_view records, std::string_view top = "") {
    return std::string("{\"schemaVersion\": 1, ") + std::string(top) + "\"champions\": {" +
           std::string(records) + "}}";
}

// The version text is pasted unquoted, so a case can write versions such as "0", "2" or "1.0" for
// the reader to refuse.
std::string items_doc(std::string_view records, std::string_view version = "1") {
    return std::string("{\"schemaVersion\": ") + std::string(version) + ", \"items\": {" +
           std::string(records) + "}}";
}

// Both good documents load together, so each case below spoils one file unless it tests how two
// faults rank.
const std::string good_champions = champions_doc(std::string("\"Aatrox\": ") + std::string(aatrox));
const std::string good_items =
    items_doc(R"("3075": {"name": "Thornmail", "cost": 2450, "answers": ["armor", "antiheal"]})");

// Collapses a load into one string to compare: "loaded" on success, otherwise the described error,
// which names the failing file and, for read faults, the line and column.
std::string load_error(std::string_view champions, std::string_view items) {
    auto store = load_tag_store(champions, items);
    return store ? std::string("loaded") : describe_tag_load_error(store.error());
}

TEST(TagFiles, FaultsCarryLineAndColumn) {
    struct Case {
        std::string_view what;
        std::string champions;
        std::string items;
        std::string error;
    };
    // Columns count the bytes read on the line. In the first case the text reads
    // `{"schemaVersion": 1, "champions": {"Ahri": {"id": 103, "id"`, and the second `"id"` closes
    // at byte 59, where the duplicate is noticed. A missing member shows only at its record's
    // closing brace, so a bad value earlier in a record wins, as in the damage-kind cases whose
    // records lack most members. Version and item-key faults carry no position.
    const Case cases[] = {
        {"duplicate member in a record", champions_doc(R"("Ahri": {"id": 103, "id": 103})"),
         good_items, "champions.json: duplicate field `id` at line 1 column 59"},
        {"second schemaVersion", good_champions,
         R"({"schemaVersion": 1, "items": {}, "schemaVersion": 1})",
         "items.json: duplicate field `schemaVersion` at line 1 column 49"},
        {"first missing member in declaration order",
         champions_doc(R"("Ahri": {"name": "Ahri", "damageType": "ap", "sustain": false,
           "hardCC": true, "dive": true, "poke": true, "frontline": false})"),
         good_items, "champions.json: missing field `id` at line 2 column 74"},
        {"missing engage", champions_doc(R"("Ahri": {"id": 103, "name": "Ahri", "damageType": "ap",
           "sustain": false, "hardCC": true, "dive": true, "poke": true, "frontline": false})"),
         good_items, "champions.json: missing field `engage` at line 2 column 92"},
        {"missing answers", good_champions, items_doc(R"("1001": {"name": "Boots", "cost": 300})"),
         "items.json: missing field `answers` at line 1 column 69"},
        {"missing champions", R"({"schemaVersion": 1, "untagged": []})", good_items,
         "champions.json: missing field `champions` at line 1 column 36"},
        {"wrong damage kind lists every text",
         champions_doc(R"("Ahri": {"id": 103, "damageType": "AD"})"), good_items,
         "champions.json: unknown variant `AD`, expected one of `ad`, `ap`, `mixed`, `true` "
         "at line 1 column 73"},
        {"wrong answer lists every text", good_champions,
         items_doc(R"("1001": {"name": "Boots", "cost": 300, "answers": ["MR"]})"),
         "items.json: unknown variant `MR`, expected one of `armor`, `mr`, `antiheal`, "
         "`tenacity`, `anti-shield`, `anti-crit` at line 1 column 86"},
        {"damage kind in object form",
         champions_doc(R"("Ahri": {"id": 103, "damageType": {"ap": null}})"), good_items,
         "champions.json: invalid type: map, expected enum DamageType at line 1 column 69"},
        {"record in array form", champions_doc(R"("Ahri": [103, "Ahri"])"), good_items,
         "champions.json: invalid type: sequence, expected struct ChampionTags at line 1 column "
         "43"},
        {"item record not an object", good_champions, items_doc(R"("1001": "Boots")"),
         "items.json: invalid type: string \"Boots\", expected struct ItemTags at line 1 column "
         "46"},
        {"untagged not a list of texts", champions_doc("", R"("untagged": ["Locke", 7], )"),
         good_items,
         "champions.json: invalid type: integer `7`, expected a string at line 1 column 44"},
        {"negative schema version is a read fault", R"({"schemaVersion": -1, "champions": {}})",
         good_items,
         "champions.json: invalid value: integer `-1`, expected u32 at line 1 column 20"},
        {"fractional schema version is a read fault", good_champions, items_doc("", "1.0"),
         "items.json: invalid type: floating point `1.0`, expected u32 at line 1 column 21"},
        {"null where no member allows it", good_champions,
         items_doc(R"("1001": {"name": "Boots", "cost": 300, "answers": [], "buildsInto": null})"),
         "items.json: invalid type: null, expected a sequence at line 1 column 103"},
        {"text after the closing brace", good_champions + " x", good_items,
         "champions.json: trailing characters at line 2 column 76"},
        {"wrong champions version", R"({"schemaVersion": 2, "champions": {}})", good_items,
         "champions.json declares schema version 2, this build reads 1"},
        {"wrong items version", good_champions, items_doc("", "0"),
         "items.json declares schema version 0, this build reads 1"},
        {"bad item key", good_champions,
         items_doc(R"("1001a": {"name": "Boots", "cost": 300, "answers": []})"),
         "items.json: 1001a is not an item id"},
    };
    // SCOPED_TRACE labels any failure with the case's description, since every case runs in this
    // one loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load_error(c.champions, c.items), c.error);
    }
}

TEST(TagFiles, FaultsAreReportedInTheirOrder) {
    // Faults rank in stages: a read fault in either file, then schema versions, then item keys.
    // Within one stage, champions.json is reported first.
    const std::string champions_v2 = R"({"schemaVersion": 2, "champions": {}})";
    const std::string items_v2 = items_doc("", "2");
    // Stops right after `"items": `, so the reader runs out of input at column 30, the length of
    // that text.
    const std::string items_broken = "{\"schemaVersion\": 1, \"items\": ";
    const std::string items_bad_key =
        items_doc(R"("x": {"name": "Boots", "cost": 300, "answers": []})", "2");
    // Both versions wrong: the champions file is named.
    EXPECT_EQ(load_error(champions_v2, items_v2),
              "champions.json declares schema version 2, this build reads 1");
    // A syntax fault in items.json comes before a wrong version in champions.json.
    EXPECT_EQ(load_error(champions_v2, items_broken),
              "items.json: EOF while parsing a value at line 1 column 30");
    // Versions come before item keys.
    EXPECT_EQ(load_error(good_champions, items_bad_key),
              "items.json declares schema version 2, this build reads 1");
    // Both files unreadable, here a champion record that is a bare number. Only the prefix is
    // compared, which is enough to show that the champions fault wins.
    EXPECT_EQ(load_error(champions_doc("\"Ahri\": 1"), items_broken).substr(0, 15),
              "champions.json:");
}

TEST(TagFiles, OptionalMembersAndRepeats) {
    // Unknown members of any shape are passed over. A null damage counts as absent. Repeats in
    // answers and buildsInto are kept in order, not merged.
    const std::string items = items_doc(R"(
        "1001": {"name": "Boots", "cost": 300, "answers": [], "note": {"deep": [1, {"x": null}]}},
        "3075": {"name": "Thornmail", "cost": 2450, "answers": ["armor", "armor"], "damage": null},
        "3123": {"name": "Executioner's Calling", "cost": 800, "answers": ["antiheal"],
                 "damage": "ad", "buildsInto": [3033, 3033, 6609], "isComponent": true},
        "3157": {"name": "Zhonya's Hourglass", "cost": 3250, "answers": [], "damage": "true"})");
    auto store = load_tag_store(good_champions, items);
    ASSERT_TRUE(store) << describe_tag_load_error(store.error());
    // A record without damage, buildsInto or isComponent gets nullopt, an empty list and false.
    const ItemTags& boots = store->items.at(1001);
    EXPECT_EQ(boots.damage, std::nullopt);
    EXPECT_TRUE(boots.builds_into.empty());
    EXPECT_FALSE(boots.is_component);
    EXPECT_EQ(store->items.at(3075).answers, (std::vector{Answer::armor, Answer::armor}));
    EXPECT_EQ(store->items.at(3075).damage, std::nullopt);
    const ItemTags& calling = store->items.at(3123);
    EXPECT_EQ(calling.damage, DamageType::ad);
    EXPECT_EQ(calling.builds_into, (std::vector<std::uint32_t>{3033, 3033, 6609}));
    EXPECT_TRUE(calling.is_component);
    // The text "true" maps to the enumerator true_, whose trailing underscore keeps it clear of
    // the keyword.
    EXPECT_EQ(store->items.at(3157).damage, DamageType::true_);

    // Without "untagged", with unknown members at the top and inside records.
    auto champions = read_champion_tag_file(champions_doc(
        R"("Ahri": {"id": 103, "name": "Ahri", "damageType": "true", "sustain": false,
            "hardCC": true, "dive": true, "poke": true, "frontline": false, "engage": false,
            "extra": [1, 2]})",
        R"("note": "x", "patch": "16.17.1", )"));
    // read_champion_tag_file reads one file without building the store. A missing "untagged" gives
    // an empty list, and extra members at the top or inside a record are passed over.
    ASSERT_TRUE(champions);
    EXPECT_TRUE(champions->untagged.empty());
    // Records come back as an ordered list of key-and-tags pairs, so .second is the tags of
    // "Ahri".
    ASSERT_EQ(champions->champions.size(), 1u);
    EXPECT_EQ(champions->champions[0].second.damage_type, DamageType::true_);
}

TEST(TagFiles, ItemKeys) {
    struct Case {
        std::string_view key;
        std::optional<std::uint32_t> id;
    };
    // parse_u32 allows leading zeros and at most one leading '+'. It refuses '-', blanks on either
    // side, an empty key and anything above 4294967295, the largest uint32_t.
    const Case cases[] = {
        {"1001", 1001},     {"+1001", 1001}, {"0001001", 1001},
        {"+01001", 1001},   {"0", 0},        {"4294967295", 4294967295U},
        {"-1001", {}},      {"+", {}},       {"1001a", {}},
        {"4294967296", {}}, {"", {}},        {" 1001", {}},
        {"++1001", {}},     {"1001 ", {}},   {"99999999999999999999", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(qf::text::parse_u32(c.key), c.id);
        // Across these cases the store applies the same rule to item keys. An accepted key is
        // stored under its parsed id, and a refused key is quoted verbatim in the error.
        const std::string items = items_doc(std::string("\"") + std::string(c.key) +
                                            R"(": {"name": "Boots", "cost": 300, "answers": []})");
        auto store = load_tag_store(good_champions, items);
        if (c.id) {
            ASSERT_TRUE(store);
            EXPECT_TRUE(store->items.contains(*c.id));
        } else {
            ASSERT_FALSE(store);
            EXPECT_EQ(describe_tag_load_error(store.error()),
                      "items.json: " + std::string(c.key) + " is not an item id");
        }
    }
}

TEST(TagFiles, TheLaterRecordWins) {
    const std::string ahri =
        R"({"id": 103, "name": "Ahri", "damageType": "ap", "sustain": false, "hardCC": true,
            "dive": true, "poke": true, "frontline": false, "engage": false})";
    const std::string fox =
        R"({"id": 103, "name": "Fox", "damageType": "ap", "sustain": false, "hardCC": true,
            "dive": true, "poke": true, "frontline": false, "engage": false})";
    // "Ahri" twice (the later record replaces the first), "Kitsune" with Ahri's id.
    auto store = load_tag_store(
        champions_doc("\"Ahri\": " + ahri + ", \"Kitsune\": " + ahri + ", \"Ahri\": " + fox),
        items_doc(R"("1001": {"name": "Boots", "cost": 300, "answers": []},
                     "01001": {"name": "Boots of Speed", "cost": 300, "answers": []},
                     "2003": {"name": "Potion", "cost": 50, "answers": []},
                     "+2003": {"name": "Health Potion", "cost": 50, "answers": []},
                     "2003": {"name": "Old Potion", "cost": 50, "answers": []})"));
    // Champion records are keyed by their text key, so the second "Ahri" replaces the first and
    // two entries remain. Item keys are compared as parsed ids, so "01001" replaces "1001", and
    // the last of "2003", "+2003", "2003" stands.
    ASSERT_TRUE(store);
    EXPECT_EQ(store->champions.size(), 2u);
    EXPECT_EQ(store->champions.at("Ahri").name, "Fox");
    EXPECT_EQ(store->key_by_id.at(103), "Ahri");  // Ahri's later record stands after Kitsune
    // key_by_name maps a record's name to its key. "Ahri" now leads to Kitsune, because the
    // surviving record under the Ahri key is named "Fox".
    EXPECT_EQ(store->key_by_name.at("Ahri"), "Kitsune");
    EXPECT_EQ(store->key_by_name.at("Fox"), "Ahri");
    EXPECT_EQ(store->items.size(), 2u);
    EXPECT_EQ(store->items.at(1001).name, "Boots of Speed");
    EXPECT_EQ(store->items.at(2003).name, "Old Potion");
}

TEST(ReadStringList, ListsAndFailures) {
    struct Case {
        std::string_view text;
        std::vector<std::string> texts;
        std::string_view error;  // empty: success
    };
    const Case cases[] = {
        {"[]", {}, ""},
        {" [ \"Locke\" , \"Yunara\",\"Zaahen\" ] ", {"Locke", "Yunara", "Zaahen"}, ""},
        {R"(["a\"b", "a\u00e9"])", {"a\"b", "a\xc3\xa9"}, ""},
        {"null", {}, "invalid type: null, expected a sequence at line 1 column 4"},
        {"\"Locke\"", {}, "invalid type: string \"Locke\", expected a sequence at line 1 column 7"},
        {"[\"Locke\", null]", {}, "invalid type: null, expected a string at line 1 column 14"},
        {"[[\"Locke\"]]", {}, "invalid type: sequence, expected a string at line 1 column 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qf::json::Reader r(c.text);
        auto texts = qf::json::read_string_list(r);
        if (c.error.empty()) {
            ASSERT_TRUE(texts) << qf::json::describe_read_error(texts.error());
            EXPECT_EQ(*texts, c.texts);
        } else {
            ASSERT_FALSE(texts);
            EXPECT_EQ(qf::json::describe_read_error(texts.error()), c.error);
        }
    }
}

// The message gets the prefix "committed tag files: " and the file name implied by the error kind,
// and is then quoted as a whole. Its inner quotes come out as \" in the output, which the C++
// literal spells \\\".
TEST(TagStore, FailureLine) {
    const TagLoadError error{TagLoadErrorKind::ChampionsUnreadable,
                             "invalid type: string \"1\", expected u32 at line 3 column 9"};
    EXPECT_EQ(describe_tag_store_failure(error),
              "committed tag files: \"champions.json: invalid type: string \\\"1\\\", expected "
              "u32 at line 3 column 9\"");
}

}  // namespace
