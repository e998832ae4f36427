// The catalogue built from the documents: the real ones, then the reading and build rules
// case by case, the version list and the page's JSON form.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "ddragon/build_catalog.hpp"
#include "ddragon/catalog_json.hpp"
#include "ddragon/load.hpp"
#include "text/decimal.hpp"

namespace qf::ddragon {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reads the whole fixture as bytes from the QF_FIXTURES folder. A missing file is flagged as a
// failure but still yields an empty string, so the test runs on.
std::string fixture(const std::string& path) {
    std::ifstream in(std::string(QF_FIXTURES) + "/ddragon/" + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Renders a catalogue through write_catalog, whose text later tests compare exactly.
std::string json_of(const DdragonCatalog& catalog) {
    json::Writer w;
    write_catalog(w, catalog);
    return std::move(w).take();
}

std::vector<std::string> names_of(const DdragonCatalog& catalog) {
    std::vector<std::string> names;
    for (const auto& c : catalog.champions) names.push_back(c.name);
    return names;
}

// These are the smallest readable documents: an empty data map for champions and spells and an
// empty array for runes. Each case can change one document and keep the others valid.
const std::string no_champions = R"({"data":{}})";
const std::string no_spells = R"({"data":{}})";
const std::string no_runes = "[]";

// Always builds with version 1.0. On failure it reports the error text and returns an empty
// catalogue, so later expectations fail instead of dereferencing an error.
DdragonCatalog build_ok(const std::string& champions, const std::string& summoners,
                        const std::string& runes) {
    auto catalog = build_catalog("1.0", champions, summoners, runes);
    EXPECT_TRUE(catalog) << describe_ddragon_error(catalog.error());
    return catalog ? std::move(*catalog) : DdragonCatalog{};
}

// The champion and summoner documents come from one fixture each, while both rune documents are
// tried, so the counts and ids below must hold for either locale.
TEST(Catalog, RealDocuments) {
    const auto champions = fixture("15.22.1_en_US/champion.json");
    const auto summoners = fixture("16.4.1_ko_KR/summoner.json");
    for (const auto* runes_file :
         {"15.22.1_en_US/runesReforged.json", "16.4.1_ko_KR/runesReforged.json"}) {
        SCOPED_TRACE(runes_file);
        const auto catalog = build_ok(champions, summoners, fixture(runes_file));
        EXPECT_EQ(catalog.version, "1.0");
        ASSERT_EQ(catalog.champions.size(), 171U);
        // Each entry pairs the document's id with its display name, as MonkeyKing and Wukong below
        // show.
        EXPECT_EQ(catalog.champions.front(), (CatalogChampion{"Aatrox", "Aatrox"}));
        EXPECT_EQ(catalog.champions.back(), (CatalogChampion{"Zyra", "Zyra"}));
        EXPECT_TRUE(std::ranges::is_sorted(names_of(catalog)));  // bytewise for std::string
        EXPECT_NE(std::ranges::find(catalog.champions, CatalogChampion{"MonkeyKing", "Wukong"}),
                  catalog.champions.end());
        EXPECT_EQ(catalog.spells.size(), 18U);
        // Spells are looked up by their numeric key, not by position in the document.
        EXPECT_EQ(catalog.spells.at(4), "SummonerFlash.png");
        EXPECT_EQ(catalog.spells.at(14), "SummonerDot.png");
        // 5 styles and their runes, and the nine shards, which the documents do not list.
        EXPECT_EQ(catalog.perks.size(), 75U);
        EXPECT_EQ(catalog.perk_names.size(), 75U);
        EXPECT_EQ(catalog.perks.at(8112),
                  "perk-images/Styles/Domination/Electrocute/Electrocute.png");
        // A style's own id is a perk too, with the style's icon.
        EXPECT_EQ(catalog.perks.at(8000), "perk-images/Styles/7201_Precision.png");
        EXPECT_EQ(catalog.perks.at(5008), "perk-images/StatMods/StatModsAdaptiveForceIcon.png");
        EXPECT_EQ(catalog.perk_names.at(5001), "Health (scaling)");
    }
    // Perk names follow the rune document's language, while the icon paths checked above are the
    // same for both files.
    const auto korean = build_ok(champions, summoners, fixture("16.4.1_ko_KR/runesReforged.json"));
    EXPECT_EQ(korean.perk_names.at(8112), "감전");
    EXPECT_EQ(korean.perk_names.at(8000), "정밀");
    EXPECT_EQ(build_ok(champions, summoners, fixture("15.22.1_en_US/runesReforged.json"))
                  .perk_names.at(8112),
              "Electrocute");

    // The page's form, read back by another parser: members in order, every entry there.
    const auto text = json_of(korean);
    // Parsing with Boost.JSON checks the output against a reader other than the project's own.
    const auto value = boost::json::parse(text);
    const auto& object = value.as_object();
    std::vector<std::string> members;
    // Boost.JSON objects keep members in insertion order, so this list is the order in which the
    // writer emitted them.
    for (const auto& member : object) members.emplace_back(member.key());
    EXPECT_EQ(members,
              (std::vector<std::string>{"version", "champions", "spells", "perks", "perkNames"}));
    EXPECT_EQ(object.at("champions").as_array().size(), 171U);
    EXPECT_EQ(object.at("champions").as_array().front(),
              boost::json::parse(R"({"key":"Aatrox","name":"Aatrox"})"));
    // Numeric ids become decimal string keys, since JSON object keys are strings.
    EXPECT_EQ(object.at("spells").as_object().at("4"), "SummonerFlash.png");
    EXPECT_EQ(object.at("perkNames").as_object().at("8112"), "감전");
    EXPECT_EQ(object.at("perks").as_object().size(), 75U);
    // Re-serializing reproduces the text only if the writer adds no whitespace and leaves the
    // Korean text as raw UTF-8, as Boost.JSON does.
    EXPECT_EQ(boost::json::serialize(value), text) << "compact, members in their order";
}

TEST(Catalog, EmptyCatalogueJson) {
    // The first 31 characters run up to the empty champions array. The rest is left unchecked
    // because the nine shards still fill perks and perkNames.
    EXPECT_EQ(json_of(build_ok(no_champions, no_spells, "[]")).substr(0, 31),
              R"({"version":"1.0","champions":[])");
    DdragonCatalog empty;
    // A default catalogue still writes all five members, with an empty version and empty
    // containers.
    EXPECT_EQ(json_of(empty),
              R"({"version":"","champions":[],"spells":{},"perks":{},"perkNames":{}})");
    // Quote, backslash and newline in any string value are escaped, and the ids 0, 5001 and 7
    // become string keys.
    DdragonCatalog one{"v\"1", {{"K", "a\\b"}}, {{0, "x"}}, {{5001, "y"}}, {{7, "\n"}}};
    EXPECT_EQ(json_of(one),
              R"({"version":"v\"1","champions":[{"key":"K","name":"a\\b"}],"spells":{"0":"x"},)"
              R"("perks":{"5001":"y"},"perkNames":{"7":"\n"}})");
}

// Every failure has kind Unreadable and reads as the fixed prefix, then the document's file name,
// then the reader's message with its position.
TEST(Catalog, UnreadableDocuments) {
    const std::string broken = "{\"data\":";
    struct Case {
        std::string champions, summoners, runes;
        std::string message;  // the whole text, or its start when it ends in "…"
    };
    const Case cases[] = {
        // The first document in order decides, however broken the others are.
        {"<html>", broken, broken, "champion.json: expected value at line 1 column 1"},
        {"", no_spells, no_runes, "champion.json: EOF while parsing a value at line 1 column 0"},
        {no_champions, no_spells + " x", broken, "summoner.json: trailing characters…"},
        {no_champions, no_spells, R"([{"id":"8100"}])",
         R"(runesReforged.json: invalid type: string "8100", expected u32 at line 1 column 13)"},
        {no_champions, no_spells, R"([{"id":5.0}])",
         "runesReforged.json: invalid type: floating point `5.0`, expected u32…"},
        {no_champions, no_spells, R"([{"id":-1}])",
         "runesReforged.json: invalid value: integer `-1`, expected u32…"},
        {no_champions, no_spells, R"([{"slots":[{"runes":[{"id":-0}]}]}])",
         "runesReforged.json: invalid value: integer `-0`, expected u32…"},
        {no_champions, no_spells, R"([{"id":4294967296}])",
         "runesReforged.json: invalid value: integer `4294967296`, expected u32…"},
        {no_champions, no_spells, R"([{"id":1e3}])", "runesReforged.json: invalid type…"},
        {R"({"data":{"A":{"name":"A","name":"B"}}})", no_spells, no_runes,
         "champion.json: duplicate field `name` at line 1 column 31"},
        {no_champions, R"({"data":{"A":{"key":"1","key":"2"}}})", no_runes,
         "summoner.json: duplicate field `key`…"},
        {R"({"data":{},"data":{}})", no_spells, no_runes, "champion.json: duplicate field `data`…"},
        // Null is a value of another type for every member that is read.
        {R"({"data":null})", no_spells, no_runes,
         "champion.json: invalid type: null, expected a map…"},
        {R"({"data":{"A":{"name":null}}})", no_spells, no_runes,
         "champion.json: invalid type: null, expected a string…"},
        {no_champions, R"({"data":{"A":{"image":{"full":null}}}})", no_runes,
         "summoner.json: invalid type: null, expected a string…"},
        {no_champions, R"({"data":{"A":{"image":"x.png"}}})", no_runes,
         "summoner.json: invalid type: string \"x.png\", expected struct SummonerImage…"},
        {no_champions, no_spells, R"([{"slots":[{"runes":[{"name":null}]}]}])",
         "runesReforged.json: invalid type: null, expected a string…"},
        {no_champions, no_spells, R"([{"slots":{}}])",
         "runesReforged.json: invalid type: map, expected a sequence…"},
        {no_champions, no_spells, R"({})",
         "runesReforged.json: invalid type: map, expected a sequence…"},
        {no_champions, no_spells, R"([1])",
         "runesReforged.json: invalid type: integer `1`, expected struct RuneStyle…"},
        {R"("champions")", no_spells, no_runes,
         R"(champion.json: invalid type: string "champions", expected struct ChampionFile…)"},
        {R"({"data":{"A":7}})", no_spells, no_runes,
         "champion.json: invalid type: integer `7`, expected struct ChampionEntry…"},
    };
    for (const auto& c : cases) {
        auto catalog = build_catalog("1.0", c.champions, c.summoners, c.runes);
        ASSERT_FALSE(catalog) << c.message;
        EXPECT_EQ(catalog.error().kind, DdragonErrorKind::Unreadable);
        const auto text = describe_ddragon_error(catalog.error());
        const std::string prefix = "Data Dragon answered something we could not read: ";
        // The ellipsis is three bytes in UTF-8, so size minus 3 strips exactly it and leaves the
        // start to match.
        if (c.message.ends_with("…"))
            EXPECT_THAT(text, StartsWith(prefix + c.message.substr(0, c.message.size() - 3)));
        else
            EXPECT_EQ(text, prefix + c.message);
    }
}

// Only the members the build reads are checked. Here champion key and image, spell id and image
// width, and rune key, longDesc and extra hold null or other shapes and pass, and the largest u32
// is a valid rune id.
TEST(Catalog, MembersNotReadAreNeverChecked) {
    const auto catalog =
        build_ok(R"({"type":null,"version":1,"data":{"Ahri":{"id":"Ahri","key":null,"name":"Ahri",)"
                 R"("tags":[null,{"x":[]}],"image":null}}})",
                 R"({"data":{"Flash":{"id":null,"key":"4","image":{"full":"F.png","w":null},)"
                 R"("cooldown":[300]}}})",
                 R"([{"id":8000,"key":null,"slots":[{"runes":[{"id":4294967295,"longDesc":null,)"
                 R"("name":"Max"}],"extra":{}}]}])");
    // The champion's key comes from its id member, since its key member here is null.
    EXPECT_EQ(catalog.champions, (std::vector<CatalogChampion>{{"Ahri", "Ahri"}}));
    EXPECT_EQ(catalog.spells, (IdNameMap{{4, "F.png"}}));
    EXPECT_EQ(catalog.perk_names.at(4294967295U), "Max");
}

TEST(Catalog, Champions) {
    const auto catalog = build_ok(
        R"({"data":{)"
        R"("a":{"id":"Lower","name":"a"},"B":{"id":"Upper","name":"B"},)"
        R"("AB":{"id":"Both","name":"AB"},"Kai":{"id":"Kai","name":"Kai"},)"
        R"("Ka":{"id":"Ka","name":"Ka"},"NoName":{"id":"NoName"},"Empty":{"id":"E","name":""},)"
        R"("NoId":{"name":"No id"},"BlankId":{"id":"","name":"Blank id"},)"
        R"("Twice":{"id":"Old","name":"Old"},"Twice":{"id":"New","name":"New"},)"
        R"("Wu1":{"id":"MonkeyKing","name":"Wukong"},"Wu2":{"id":"MonkeyKing","name":"Wukong2"},)"
        R"("Ko":{"id":"Ahri","name":"아리"}}})",
        no_spells, no_runes);
    // Entries lacking a name or an id, or having an empty one, are dropped. The sort is bytewise
    // on name, so uppercase comes before lowercase, Hangul comes last and Ka precedes Kai.
    EXPECT_EQ(names_of(catalog), (std::vector<std::string>{"AB", "B", "Ka", "Kai", "New", "Wukong",
                                                           "Wukong2", "a", "아리"}));
    // Of the two members named Twice, the later one is kept, while two entries sharing the id
    // MonkeyKing both stay.
    EXPECT_EQ(catalog.champions[4], (CatalogChampion{"New", "New"}));

    // A document with no data member yields no entries, and whitespace around the document is
    // allowed.
    EXPECT_TRUE(build_ok("{}", "{}", no_runes).champions.empty());
    EXPECT_TRUE(build_ok(" {} \r\n\t", "{}", no_runes).spells.empty());
}

TEST(Catalog, SpellKeys) {
    const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
        {"21", 21},
        {"+21", 21},
        {"021", 21},
        {"0", 0},
        {"+0", 0},
        {"4294967295", 4294967295U},
        {"4294967296", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"21a", std::nullopt},
        {"21 ", std::nullopt},
        {" 21", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"++21", std::nullopt},
        {"+-1", std::nullopt},
        {"٣", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    // parse_u32 takes ASCII digits with leading zeros and at most one plus sign. Any minus sign
    // (even -0), a space, another script's digit or a value above 4294967295 gives no id.
    for (const auto& [key, id] : cases) EXPECT_EQ(text::parse_u32(key), id) << key;

    const auto catalog = build_ok(no_champions,
                                  R"({"data":{"A":{"key":"+21","image":{"full":"A.png"}},)"
                                  R"("B":{"key":"22","image":{"full":""}},"C":{"key":"23"},)"
                                  R"("D":{"key":"x","image":{"full":"D.png"}},)"
                                  R"("E":{"image":{"full":"E.png"}}}})",
                                  no_runes);
    // Only A survives: B has an empty image file, C has no image, D has a key that does not parse
    // and E has no key. The plus in A's key is accepted.
    EXPECT_EQ(catalog.spells, (IdNameMap{{21, "A.png"}}));
}

TEST(Catalog, Perks) {
    const auto catalog = build_ok(no_champions, no_spells, R"([
        {"id":8100,"icon":"style.png","name":"Style","slots":[
            {"runes":[{"id":8112,"icon":"rune.png","name":"Rune"},
                      {"id":8100,"icon":"reuse.png","name":"Reuse"}]},
            {"runes":[{"id":8112,"icon":"","name":"Renamed"},
                      {"id":5008,"icon":"mine.png","name":"Mine"},
                      {"icon":"zero.png"}]}]},
        {"id":8200,"icon":"","name":"","slots":[]},
        {"id":8300,"name":"Named only"}
    ])");
    // The rune 8100 comes after its style's entry and replaces both its icon and its name.
    EXPECT_EQ(catalog.perks.at(8100), "reuse.png");
    EXPECT_EQ(catalog.perk_names.at(8100), "Reuse");
    // The second 8112 has an empty icon, which leaves rune.png in place, and a non-empty name,
    // which replaces Rune.
    EXPECT_EQ(catalog.perks.at(8112), "rune.png");
    EXPECT_EQ(catalog.perk_names.at(8112), "Renamed");
    // A shard id in the document ends up with the shard table's icon and name, so the table wins
    // over the runes.
    EXPECT_EQ(catalog.perks.at(5008), "perk-images/StatMods/StatModsAdaptiveForceIcon.png");
    EXPECT_EQ(catalog.perk_names.at(5008), "Adaptive Force");
    // A rune with no id member is filed under id 0.
    EXPECT_EQ(catalog.perks.at(0), "zero.png");
    // A style with an empty icon and name adds nothing, and 8300, with a name but no icon, gets
    // only a name.
    EXPECT_FALSE(catalog.perks.contains(8200));
    EXPECT_FALSE(catalog.perk_names.contains(8200));
    EXPECT_FALSE(catalog.perks.contains(8300));
    EXPECT_EQ(catalog.perk_names.at(8300), "Named only");

    // Only the shards, in the table's order of ids and with the folder in front.
    const auto shards = build_ok(no_champions, no_spells, no_runes);
    ASSERT_EQ(shards.perks.size(), 9U);
    ASSERT_EQ(shards.perk_names.size(), 9U);
    // STAT_SHARDS gives each shard's id, icon file and name, and the icon is prefixed with the
    // StatMods folder.
    for (const auto& shard : STAT_SHARDS) {
        EXPECT_EQ(shards.perks.at(shard.id), "perk-images/StatMods/" + std::string(shard.icon));
        EXPECT_EQ(shards.perk_names.at(shard.id), shard.name);
    }
    EXPECT_EQ(shards.perks.at(5001), "perk-images/StatMods/StatModsHealthScalingIcon.png");
}

TEST(Catalog, RecordsInArrayForm) {
    // Records may also be arrays in member order: the summoner document's map sits inside an
    // array, a spell is key then image, and a style is id, icon, name, slots.
    const auto catalog = build_ok(R"({"data":{"A":["Ahri","Ahri"]}})", R"([{"F":["4",["F.png"]]}])",
                                  R"([[8100,"s.png","S",[[[[8112]]]]]])");
    EXPECT_EQ(catalog.champions, (std::vector<CatalogChampion>{{"Ahri", "Ahri"}}));
    EXPECT_EQ(catalog.spells, (IdNameMap{{4, "F.png"}}));
    EXPECT_EQ(catalog.perks.at(8100), "s.png");
    // The slots [[[[8112]]]] hold one slot whose runes list holds one rune with only an id, so
    // 8112 has no icon and no perks entry.
    EXPECT_FALSE(catalog.perks.contains(8112));
}

// The first string of the list is returned exactly as written, even empty or padded, but every
// element must still be a string.
TEST(VersionList, FirstVersion) {
    struct Case {
        std::string body;
        std::string expected;  // the version, or the error text starting with "!"
    };
    const Case cases[] = {
        {R"(["16.4.1","16.3.1","lolpatch_3.7"])", "16.4.1"},
        {" \r\n\t[\"16.4.1\"] \n", "16.4.1"},
        {R"([""])", ""},
        {R"([" 1 "])", " 1 "},
        {"[]", "!versions.json was empty"},
        {" [ ] ", "!versions.json was empty"},
        {R"(["16.4.1"] x)", "!versions.json: trailing characters at line 1 column 12"},
        {R"(["16.4.1",1])", "!versions.json: invalid type: integer `1`, expected a string"},
        {R"({"v":"1"})", "!versions.json: invalid type: map, expected a sequence"},
        {"<html>", "!versions.json: expected value at line 1 column 1"},
        {"", "!versions.json: EOF while parsing a value at line 1 column 0"},
        {R"(["16.4.1")", "!versions.json: EOF while parsing a list"},
        {"null", "!versions.json: invalid type: null, expected a sequence"},
    };
    for (const auto& c : cases) {
        auto version = first_version(c.body);
        if (!c.expected.starts_with('!')) {
            ASSERT_TRUE(version) << c.body;
            EXPECT_EQ(*version, c.expected);
            continue;
        }
        ASSERT_FALSE(version) << c.body;
        EXPECT_EQ(version.error().kind, DdragonErrorKind::Unreadable);
        // StartsWith lets a position suffix follow the expected message.
        EXPECT_THAT(version.error().text, StartsWith(c.expected.substr(1))) << c.body;
    }
}

// Each kind puts its own fixed prefix before the given text.
TEST(Errors, Messages) {
    EXPECT_EQ(describe_ddragon_error(DdragonError::unreachable("x")),
              "could not reach Data Dragon: x");
    EXPECT_EQ(describe_ddragon_error(DdragonError::unreadable("versions.json was empty")),
              "Data Dragon answered something we could not read: versions.json was empty");
}

}  // namespace
}  // namespace qf::ddragon
