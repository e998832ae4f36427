/*
 * Exercises the lenient readers that turn loosely typed answer JSON into numbers, counts, rates,
 * trimmed texts, id lists, skill slots, stats, item groups, summoner sets, rune pages and a patch
 * string. It also covers the champion-name helpers, text clipping and the no-data result. Values
 * are built with json_of, so integers arrive as the readers normally see them. Across the cases, a
 * value that cannot be read gives an absent result or a dropped element, never an error. Where
 * several alias keys exist, the first one present decides, even when its value is unreadable.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_data/no_build_data.hpp"
#include "build_data/opgg/lenient.hpp"
#include "build_data/opgg/names.hpp"
#include "build_data/opgg/readers.hpp"
#include "test_json.hpp"

namespace qf::opgg {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::json_of;
using S = SkillSlot;

// Wraps the member text as the value of "winRate", so each case reaches the reader through the
// win-rate alias list just as a field of an answer object would.
std::optional<double> rate_of(std::string_view member_json) {
    return lenient_rate(json_of(std::string("{\"winRate\":") + std::string(member_json) + "}"),
                        aliases::win_rate);
}
// Same wrapping under "games", so cases go through the play-count alias list.
std::optional<std::uint64_t> count_of(std::string_view member_json) {
    return lenient_count(json_of(std::string("{\"games\":") + std::string(member_json) + "}"),
                         aliases::play_count);
}

TEST(LenientNumber, NumbersAndNumericTexts) {
    EXPECT_EQ(lenient_number(json_of("12")), 12.0);
    EXPECT_EQ(lenient_number(json_of("-3")), -3.0);
    EXPECT_EQ(lenient_number(json_of("0.5")), 0.5);
    EXPECT_EQ(lenient_number(json_of(R"(" 53.1%% ")")), 53.1);  // both "%" go
    EXPECT_EQ(lenient_number(json_of(R"("+.5")")), 0.5);
    EXPECT_EQ(lenient_number(json_of(R"("5.")")), 5.0);
    EXPECT_EQ(lenient_number(json_of(R"("1E3")")), 1000.0);
    EXPECT_EQ(lenient_number(json_of(R"("-Infinity")")), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(*lenient_number(json_of(R"("NaN")"))));
    EXPECT_EQ(lenient_number(json_of(R"("1e999")")), std::numeric_limits<double>::infinity());
    EXPECT_EQ(lenient_number(json_of(R"("1e-999")")), 0.0);
    // Refused texts: a space before "%", a lone point, a thousands separator, an exponent with no
    // digits, empty or bare "%", hex, trailing letters. Any JSON that is neither a number nor a
    // text is refused as well.
    for (auto bad : {R"("53.1 %")", R"(".")", R"("1,234")", R"("1e")", R"("")", R"("%")",
                     R"("0x10")", R"("12abc")", "null", "true", "[1]", "{}"})
        EXPECT_EQ(lenient_number(json_of(bad)), std::nullopt) << bad;
}

TEST(LenientCount, FirstPresentAliasDecides) {
    // Counts round to the nearest whole number, so 12.5 gives 13 whether written as a number or a
    // text. -0.0 reads as zero. 1e30 saturates at the largest 64-bit value instead of failing.
    // Negatives and infinity are absent.
    EXPECT_EQ(count_of("12.5"), 13u);
    EXPECT_EQ(count_of(R"("12.5")"), 13u);
    EXPECT_EQ(count_of("-0.0"), 0u);
    EXPECT_EQ(count_of("1e30"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(count_of("-1"), std::nullopt);
    EXPECT_EQ(count_of(R"("inf")"), std::nullopt);
    EXPECT_EQ(count_of(R"("1,234")"), std::nullopt);
    // "games" is present, so "play" is never looked at.
    EXPECT_EQ(lenient_count(json_of(R"({"games":"1,234","play":5})"), aliases::play_count),
              std::nullopt);
    // "count" is also in the play-count aliases. A non-object value has no members, so it gives
    // absent.
    EXPECT_EQ(lenient_count(json_of(R"({"count":7})"), aliases::play_count), 7u);
    EXPECT_EQ(lenient_count(json_of("[7]"), aliases::play_count), std::nullopt);
}

TEST(LenientRate, FractionsPercentagesAndPercentSigns) {
    // A value of one or less is taken as a fraction. Above one it is a percentage and is divided
    // by 100: 53.1 gives 0.531, while 150 gives 1.5, which is above one and therefore absent.
    // Negatives are absent before any division.
    EXPECT_EQ(rate_of("0.531"), 0.531);
    EXPECT_EQ(rate_of("53.1"), 0.531);
    EXPECT_EQ(rate_of(R"("53.1%")"), 0.531);
    EXPECT_EQ(rate_of("1"), 1.0);
    EXPECT_EQ(rate_of("150"), std::nullopt);
    EXPECT_EQ(rate_of("-0.1"), std::nullopt);
    // A "%" text is always divided: "100%" gives 1.0 and "150%" gives 1.5, which is absent.
    EXPECT_EQ(rate_of(R"("100%")"), 1.0);
    EXPECT_EQ(rate_of(R"("150%")"), std::nullopt);
}

TEST(LenientRate, TextWithPercentSignIsAlwaysAPercentage) {
    // A text that carried "%" is a percentage, however small.
    EXPECT_EQ(rate_of(R"("0.8%")"), 0.008);
    EXPECT_EQ(rate_of(R"("1%")"), 0.01);
    // Without "%" the same digits stay a fraction, 0.8. Compare 0.008 for "0.8%".
    EXPECT_EQ(rate_of(R"("0.8")"), 0.8);
    // Negative zero comes back as positive zero, so callers never see a signed zero rate.
    EXPECT_FALSE(std::signbit(*rate_of("-0.0")));
}

TEST(LenientRate, AboveOneAfterDivisionIsAbsent) {
    // 101 / 100 = 1.01: still above one, so absent.
    EXPECT_EQ(rate_of("101"), std::nullopt);
}

TEST(LenientText, TrimmedTextOrNumberText) {
    const auto v = json_of(R"({"a":"  x y ","b":"  ","c":16.0,"d":16.17,"e":-4,"f":7,"g":true})");
    // Texts are trimmed, and whitespace-only texts count as missing.
    EXPECT_EQ(lenient_text(v, "a"), "x y");
    EXPECT_EQ(lenient_text(v, "b"), std::nullopt);
    // Numbers are turned into text. A whole double keeps its ".0" ("16.0"), so a number like a
    // patch version keeps its written form. Integers are written plainly, as "-4" and "7".
    EXPECT_EQ(lenient_text(v, "c"), "16.0");
    EXPECT_EQ(lenient_text(v, "d"), "16.17");
    EXPECT_EQ(lenient_text(v, "e"), "-4");
    EXPECT_EQ(lenient_text(v, "f"), "7");
    // Booleans, missing members and a non-object parent all give absent.
    EXPECT_EQ(lenient_text(v, "g"), std::nullopt);
    EXPECT_EQ(lenient_text(v, "missing"), std::nullopt);
    EXPECT_EQ(lenient_text(json_of(R"("a")"), "a"), std::nullopt);
}

TEST(LenientIdList, MixedElements) {
    const auto v = json_of(R"({"ids":[1001,"3006",3047.4,{"itemId":3020},{"id":null,"itemId":5},
                                      -1,true,4294967296,4294967295,null,[3],"nan","x",
                                      "1e999",-0.4]})");
    // Numbers and numeric texts are accepted. 3047.4 becomes 3047 and -0.4 becomes 0. An object
    // contributes its "itemId". {"id":null,"itemId":5} is dropped because the present but null
    // "id" decides. Negative values, booleans, 4294967296 (one past 32 bits), null, nested arrays,
    // "nan", letters and "1e999" are dropped. 4294967295 is kept as the largest 32-bit value.
    EXPECT_THAT(lenient_id_list(v, "ids"),
                ElementsAre(1001u, 3006u, 3047u, 3020u, 4294967295u, 0u));
    // "perk_id" is read from objects too. A "spellId" past 32 bits drops its element rather than
    // wrapping.
    EXPECT_THAT(
        lenient_id_list(json_of(R"({"ids":[{"perk_id":8005},{"spellId":4294967296}]})"), "ids"),
        ElementsAre(8005u));
    // Duplicates are kept. A comma text is not split into ids, and a non-object parent yields an
    // empty list.
    EXPECT_THAT(lenient_id_list(json_of(R"({"ids":[7,7]})"), "ids"), ElementsAre(7u, 7u));
    EXPECT_THAT(lenient_id_list(json_of(R"({"ids":"1,2"})"), "ids"), IsEmpty());
    EXPECT_THAT(lenient_id_list(json_of("[1,2]"), "ids"), IsEmpty());
}

TEST(SkillSlot, LettersAndDigits) {
    // Slots are trimmed and case-insensitive. Digits 1 to 4 map to Q, W, E, R in that order, so
    // "3" is E and "4" is R.
    EXPECT_EQ(skill_slot(" q "), S::Q);
    EXPECT_EQ(skill_slot("W"), S::W);
    EXPECT_EQ(skill_slot("3"), S::E);
    EXPECT_EQ(skill_slot("4"), S::R);
    // Refused: empty or blank text, two letters, digits outside 1 to 4, other letters, and a
    // non-ASCII letter.
    for (auto bad : {"", " ", "QW", "5", "0", "x", "\xC3\x89"})
        EXPECT_EQ(skill_slot(bad), std::nullopt) << bad;
}

TEST(SkillList, TextsAndArrays) {
    // Separators such as ">", "-" and spaces, or none at all, give the same sequence, and the
    // order written is kept.
    for (auto text : {R"("Q>W>E")", R"("QWE")", R"("q w e")", R"("1-2-3")"})
        EXPECT_THAT(opgg_skill_list(json_of(text)), ElementsAre(S::Q, S::W, S::E)) << text;
    EXPECT_THAT(opgg_skill_list(json_of(R"("Q>E>W")")), ElementsAre(S::Q, S::E, S::W));
    // Array elements are read one by one, and unreadable ones are dropped. "QW", 5, 2.0 and null
    // are skipped. The integer 3 counts as E, but 2.0, a double, is not taken.
    EXPECT_THAT(opgg_skill_list(json_of(R"([" q","W ",3,"QW",5,2.0,null,"R"])")),
                ElementsAre(S::Q, S::W, S::E, S::R));
    // A bare number is neither a text nor an array, so the list is empty.
    EXPECT_THAT(opgg_skill_list(json_of("7")), IsEmpty());
}

TEST(SkillPlan, AliasesAndNull) {
    const auto plan =
        opgg_skill_plan(json_of(R"({"priority":null,"masterOrder":"QWE","skillOrder":"RQ"})"));
    EXPECT_THAT(plan.priority, IsEmpty());  // "priority" is present and decides
    EXPECT_THAT(plan.order, ElementsAre(S::R, S::Q));
    // An object with none of the plan keys, or a non-object, gives an empty plan rather than an
    // absent one.
    const auto none = opgg_skill_plan(json_of(R"({"x":1})"));
    EXPECT_THAT(none.priority, IsEmpty());
    EXPECT_THAT(none.order, IsEmpty());
    EXPECT_THAT(opgg_skill_plan(json_of(R"("QWE")")).priority, IsEmpty());
}

TEST(Stats, CountsRatesAndFallbacks) {
    // "games" is null, so the count falls back to win + lose = 6 + 4 = 10, and the win rate is
    // computed as 6 / 10 = 0.6.
    auto s = opgg_stats(json_of(R"({"games":null,"win":6,"lose":4})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->games, 10u);
    EXPECT_EQ(s->win_rate, 0.6);

    // The unreadable "games" text is present and blocks the "play" alias. The count is 2 + 3 = 5,
    // which only happens to equal "play".
    s = opgg_stats(json_of(R"({"games":"1,234","play":5,"wins":2,"losses":3})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->games, 5u);  // wins + losses, "play" is not consulted

    // Wins alone, with no games and no losses, give no stats at all.
    EXPECT_EQ(opgg_stats(json_of(R"({"win":3})")), std::nullopt);

    // Zero games still give stats, but the win rate is absent instead of being computed as 3 / 0.
    s = opgg_stats(json_of(R"({"win":3,"games":0})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->games, 0u);
    EXPECT_EQ(s->win_rate, std::nullopt);

    // winRate 101 reads as 1.01, which is absent. The rate then falls back to 3 wins / 4 played =
    // 0.75. "12.5%" becomes 0.125, and "banrate" 0.02 stays a fraction.
    s = opgg_stats(
        json_of(R"({"winRate":101,"win":3,"play":4,"pick_rate":"12.5%","banrate":0.02})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->win_rate, 0.75);  // the unreadable rate falls back to wins / games
    EXPECT_EQ(s->pick_rate, 0.125);
    EXPECT_EQ(s->ban_rate, 0.02);

    // A negative pick rate is absent. "wr" is a win-rate alias. No count keys means games is
    // absent, but the stats still exist because a rate was read.
    s = opgg_stats(json_of(R"({"pickRate":-0.1,"wr":"53.1%"})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pick_rate, std::nullopt);
    EXPECT_EQ(s->win_rate, 0.531);
    EXPECT_EQ(s->games, std::nullopt);
}

TEST(ItemGroup, IdsNamesAndStats) {
    // Names pair with ids by position. "  Boots  " is trimmed, while "" and 7 give no name. Stats
    // are 4 wins of 10 played, so 0.4.
    const auto v =
        json_of(R"({"ids":[1001,1002,1003],"ids_names":["  Boots  ","",7],"play":10,"win":4})");
    const auto group = opgg_item_group(&v);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->items.size(), 3u);
    EXPECT_EQ(group->items[0].id, 1001u);
    EXPECT_EQ(group->items[0].name, "Boots");
    EXPECT_EQ(group->items[1].name, std::nullopt);
    EXPECT_EQ(group->items[2].name, std::nullopt);
    ASSERT_TRUE(group->stats);
    EXPECT_EQ(group->stats->games, 10u);
    EXPECT_EQ(group->stats->win_rate, 0.4);
    EXPECT_EQ(group->label, std::nullopt);

    // With no count or rate keys the group is kept, but its stats are absent.
    const auto unnamed = json_of(R"({"ids":[1001,1002]})");
    const auto plain = opgg_item_group(&unnamed);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->items[0].name, std::nullopt);
    EXPECT_EQ(plain->stats, std::nullopt);

    // An empty id list makes the whole group absent even when names are given. A null pointer is
    // absent too.
    const auto empty = json_of(R"({"ids":[],"ids_names":["x"]})");
    EXPECT_EQ(opgg_item_group(&empty), std::nullopt);
    EXPECT_EQ(opgg_item_group(nullptr), std::nullopt);

    // opgg_item_groups skips groups with no ids and non-object elements, and keeps the remaining
    // ones in order. A single object instead of an array gives nothing.
    const auto groups = opgg_item_groups(json_of(R"([{"ids":[1]},{"ids":[]},7,{"ids":[2]}])"));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].items[0].id, 2u);
    EXPECT_THAT(opgg_item_groups(json_of(R"({"ids":[1]})")), IsEmpty());
}

TEST(SummonerSet, SpellsWithoutNames) {
    // Spells never take names, even when "ids_names" is given. The text "14" is read as an id.
    // Stats come from "play" alone, so games is 3.
    const auto v = json_of(R"({"ids":[4,"14"],"ids_names":["Flash","Ignite"],"play":3})");
    const auto set = opgg_summoner_set(&v);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->spells.size(), 2u);
    EXPECT_EQ(set->spells[1].id, 14u);
    EXPECT_EQ(set->spells[0].name, std::nullopt);
    EXPECT_EQ(set->stats->games, 3u);
    const auto none = json_of(R"({"ids":[]})");
    EXPECT_EQ(opgg_summoner_set(&none), std::nullopt);
}

TEST(RunePage, IdsStylesAndLabel) {
    // The styles come from the page ids, and the label is the trimmed primary page name. 30 wins
    // of 50 gives a win rate of 0.6.
    auto v = json_of(
        R"({"primary_page_id":8000,"secondary_page_id":8100,"primary_page_name":" Precision ",
                         "primary_rune_ids":[8010,9111],"secondary_rune_ids":[8139],"stat_mod_ids":[5008],
                         "play":50,"win":30})");
    auto page = opgg_rune_page(&v);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->primary_style, 8000u);
    EXPECT_EQ(page->secondary_style, 8100u);
    EXPECT_THAT(page->primary, ElementsAre(8010u, 9111u));
    EXPECT_THAT(page->secondary, ElementsAre(8139u));
    EXPECT_THAT(page->shards, ElementsAre(5008u));
    EXPECT_EQ(page->label, "Precision");
    EXPECT_EQ(page->stats->win_rate, 0.6);

    // A page with only shard ids is still a page.
    v = json_of(R"({"stat_mod_ids":[5008]})");
    EXPECT_TRUE(opgg_rune_page(&v));

    // With all three id lists empty the page is absent, even though a style and a name are
    // present.
    v = json_of(R"({"primary_page_id":8000,"primary_page_name":"Precision","primary_rune_ids":[],
                    "secondary_rune_ids":[],"stat_mod_ids":[]})");
    EXPECT_EQ(opgg_rune_page(&v), std::nullopt);

    // Style ids must be JSON integers. 8000.0 and the text "8100" give absent styles, although
    // lenient_id_list accepts numeric texts.
    v = json_of(R"({"primary_page_id":8000.0,"secondary_page_id":"8100","stat_mod_ids":[1]})");
    page = opgg_rune_page(&v);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->primary_style, std::nullopt);
    EXPECT_EQ(page->secondary_style, std::nullopt);
    EXPECT_EQ(opgg_rune_page(nullptr), std::nullopt);
}

TEST(RunePage, StyleAbove32BitsIsAbsentNotTruncated) {
    const auto v =
        json_of(R"({"primary_page_id":4294975296,"secondary_page_id":-8100,"stat_mod_ids":[1]})");
    const auto page = opgg_rune_page(&v);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->primary_style, std::nullopt);  // 2^32 + 8000: not style 8000
    EXPECT_EQ(page->secondary_style, std::nullopt);
}

TEST(Patch, TrendsSearch) {
    // The search looks at the entries under "trends". An empty array is passed over, and an
    // array's first object with "version" supplies it.
    EXPECT_EQ(opgg_patch(json_of(R"({"trends":{"win":[],"pick":[{"version":"16.17"}]}})")),
              "16.17");
    // A numeric version is written as text, keeping "16.0" rather than "16".
    EXPECT_EQ(opgg_patch(json_of(R"({"trends":{"win":{"version":16.17}}})")), "16.17");
    EXPECT_EQ(opgg_patch(json_of(R"({"trends":{"win":{"version":16.0}}})")), "16.0");
    // Entries with no "version" are skipped, and the found text is trimmed.
    EXPECT_EQ(opgg_patch(json_of(R"({"trends":{"win":{"v":1},"ban":[{"version":" 15.1 "}]}})")),
              "15.1");
    // "trends" must be an object: an array there is not searched.
    EXPECT_EQ(opgg_patch(json_of(R"({"trends":[{"win":{"version":"1"}}]})")), std::nullopt);
    EXPECT_EQ(opgg_patch(json_of(R"({"x":1})")), std::nullopt);
}

TEST(Names, UpperSnakeCase) {
    // An underscore goes before an uppercase letter that follows a lowercase letter or a digit, so
    // "A1B" gives "A1_B". Consecutive capitals are not split: "JarvanIV" gives "JARVAN_IV" and
    // "AB" stays "AB". An existing underscore is kept.
    EXPECT_EQ(upper_snake_case("MonkeyKing"), "MONKEY_KING");
    EXPECT_EQ(upper_snake_case("KogMaw"), "KOG_MAW");
    EXPECT_EQ(upper_snake_case("Ahri"), "AHRI");
    EXPECT_EQ(upper_snake_case("A1B"), "A1_B");
    EXPECT_EQ(upper_snake_case("JarvanIV"), "JARVAN_IV");
    EXPECT_EQ(upper_snake_case("AB"), "AB");
    EXPECT_EQ(upper_snake_case("x_Y"), "X_Y");
    EXPECT_EQ(upper_snake_case("\xC3\xA9T"),
              "\xC3\xA9T");  // no underscore after a non-ASCII letter
}

TEST(Names, MatchupNames) {
    // A few names map to their matchup spellings. The lookup is case-sensitive, so "nunu" misses
    // it and is only upper-cased. Names outside the map, like "LeeSin", get upper snake case.
    EXPECT_EQ(opgg_champion_name("Nunu"), "NUNU_WILLUMP");
    EXPECT_EQ(opgg_champion_name("Renata"), "RENATA_GLASC");
    EXPECT_EQ(opgg_champion_name("MonkeyKing"), "WUKONG");
    EXPECT_EQ(opgg_champion_name("nunu"), "NUNU");
    EXPECT_EQ(opgg_champion_name("LeeSin"), "LEE_SIN");
}

TEST(Names, ClipText) {
    // Surrounding whitespace is trimmed first, including the ideographic space U+3000. Then at
    // most 200 characters are kept and "…" is appended. The ellipsis takes three bytes, so 200 + 3
    // = 203.
    const std::string letters(250, 'a');
    const auto clipped = clip_text("  " + letters + "\n");
    EXPECT_EQ(clipped, std::string(200, 'a') + "\u2026");
    EXPECT_EQ(clipped.size(), 203u);
    // Exactly 200 characters is not over the limit, so no ellipsis is added.
    EXPECT_EQ(clip_text(std::string(200, 'b')), std::string(200, 'b'));
    EXPECT_EQ(clip_text(" \t\u3000 "), "");
    // Characters, not bytes: 201 two-byte letters keep 200 of them.
    std::string accented;
    for (int i = 0; i < 201; ++i) accented += "\xC3\xA9";
    EXPECT_EQ(clip_text(accented), accented.substr(0, 400) + "\u2026");
}

TEST(NoBuildData, RepeatsTheKeyWithoutAName) {
    // With no champion_name the key is repeated as the name. Once a name is set it is used, and an
    // empty detail is accepted.
    BuildRequest request{.champion_key = "Ahri", .role = Role::middle};
    auto result = no_build_data(request, "why");
    ASSERT_TRUE(result.no_data());
    EXPECT_EQ(result.no_data()->champion_key, "Ahri");
    EXPECT_EQ(result.no_data()->champion_name, "Ahri");
    EXPECT_EQ(result.no_data()->role, Role::middle);
    EXPECT_EQ(result.no_data()->detail, "why");
    request.champion_name = "Ahri the Fox";
    EXPECT_EQ(no_build_data(request, "").no_data()->champion_name, "Ahri the Fox");
}

}  // namespace
}  // namespace qf::opgg
