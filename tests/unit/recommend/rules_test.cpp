// The advice rules over the embedded tag files: counter pick, threat, lane standing and state,
// gaps. Every reason text is written out in full.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_store.hpp"
#include "recommend/counter_pick.hpp"
#include "recommend/gaps.hpp"
#include "recommend/lookups.hpp"
#include "recommend/standing.hpp"
#include "recommend/threat.hpp"

namespace {

using namespace qf::recommend;
using qf::Suggestion;
using P = qf::SuggestionPriority;
using D = DamageType;

using qf::recommend::test::store;

// Looks up each name in the shared store, in the given order. A missing name records a non-fatal
// failure but still pushes the null pointer, so the result keeps one entry per name and the test
// goes on to fail on the comparison.
std::vector<const ChampionTags*> by_name(std::initializer_list<std::string_view> names) {
    std::vector<const ChampionTags*> out;
    for (std::string_view name : names) {
        const ChampionTags* tags = champion_tags_by_name(store(), name);
        // ADD_FAILURE does not stop the test, so the null pointer below is still appended.
        if (!tags) ADD_FAILURE() << "no tags for " << name;
        out.push_back(tags);
    }
    return out;
}

// The picks as (id, name), to compare with the table below.
std::vector<std::pair<std::uint32_t, std::string>> named(const std::vector<Pick>& picks) {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    for (const Pick& pick : picks) {
        // The pick's tags pointer must be the address of the store's table entry for the same id.
        // This shows that items_answering points into the table it was handed rather than into a
        // copy.
        EXPECT_EQ(pick.tags, &store().items.at(pick.item_id));
        out.emplace_back(pick.item_id, pick.tags->name);
    }
    return out;
}

// The fields are item id, priority, reason and source. Every suggestion compared in these tests
// comes from the rules, so the source is fixed to rule.
Suggestion rule(std::uint32_t item, P priority, std::string reason) {
    return {item, priority, std::move(reason), qf::SuggestionSource::rule};
}

// Each row gives one answer and the expected picks, which hold for every own damage kind listed in
// that row. A non-empty result is a cheap component followed by a finished item, or a single item
// for anti_shield and anti_crit. anti_shield gives nothing for ap or true damage, so damage kinds
// do not all fall back to the same list.
TEST(CounterPick, PicksPerAnswerAndDamage) {
    using Picks = std::vector<std::pair<std::uint32_t, std::string>>;
    struct Case {
        Answer answer;
        std::vector<D> own;
        Picks picks;
    };
    const Case cases[] = {
        {Answer::armor, {D::ad}, {{1029, "Cloth Armor"}, {3026, "Guardian Angel"}}},
        {Answer::armor, {D::ap}, {{1029, "Cloth Armor"}, {2421, "Shattered Armguard"}}},
        {Answer::armor, {D::mixed, D::true_}, {{1029, "Cloth Armor"}, {3174, "Armored Advance"}}},
        {Answer::mr, {D::ad}, {{1033, "Null-Magic Mantle"}, {3156, "Maw of Malmortius"}}},
        {Answer::mr, {D::ap}, {{1033, "Null-Magic Mantle"}, {3102, "Banshee's Veil"}}},
        {Answer::mr,
         {D::mixed, D::true_},
         {{1033, "Null-Magic Mantle"}, {3173, "Chainlaced Crushers"}}},
        // Three components at 800: the one made for ad beats the undamaged one; the ap one
        // is filtered out. Two ad finished items at 3000 beat the cheaper Thornmail; the
        // lower id wins their tie.
        {Answer::antiheal, {D::ad}, {{3123, "Executioner's Calling"}, {3033, "Mortal Reminder"}}},
        {Answer::antiheal, {D::ap}, {{3916, "Oblivion Orb"}, {3165, "Morellonomicon"}}},
        {Answer::antiheal, {D::mixed, D::true_}, {{3076, "Bramble Vest"}, {3075, "Thornmail"}}},
        {Answer::tenacity, {D::ad}, {{3111, "Mercury's Treads"}, {2517, "Endless Hunger"}}},
        {Answer::tenacity,
         {D::ap, D::mixed, D::true_},
         {{3111, "Mercury's Treads"}, {3173, "Chainlaced Crushers"}}},
        {Answer::anti_shield, {D::ad, D::mixed}, {{6695, "Serpent's Fang"}}},
        {Answer::anti_shield, {D::ap, D::true_}, {}},
        {Answer::anti_crit, {D::ad, D::ap, D::mixed, D::true_}, {{3143, "Randuin's Omen"}}},
    };
    // Each damage kind of a row runs on its own, so one row can check several kinds against the
    // same expected list.
    for (const Case& c : cases) {
        for (D own : c.own) {
            // The trace names the answer and the damage kind, so a failing comparison shows which
            // pair broke.
            SCOPED_TRACE(std::string(answer_text(c.answer)) + " for " +
                         std::string(damage_type_text(own)));
            EXPECT_EQ(named(items_answering(store().items, c.answer, own)), c.picks);
        }
    }
}

// Hand-built tables pin down the ordering of candidates. For components, the lower price wins
// first, then the item fitted to the player's damage, then the smaller id. For finished items,
// damage fit comes first, then price, then the smaller id. Finished items below 1000 gold are
// never candidates: 999 is dropped and 1000 is kept.
TEST(CounterPick, TieOrdersAndTheFinishedFloor) {
    // Builds an armor-answering item whose name is its cost as text, so a wrong pick is easy to
    // read in a failure message.
    auto item = [](std::uint32_t cost, std::optional<D> damage, bool component) {
        ItemTags tags;
        tags.name = std::to_string(cost);
        tags.cost = cost;
        // Armor is listed twice. Each expected list still holds every id at most once, so a
        // repeated answer does not repeat a pick.
        tags.answers = {Answer::armor, Answer::armor};
        tags.damage = damage;
        tags.is_component = component;
        return tags;
    };
    struct Case {
        std::string_view what;
        ItemTable items;
        D own;
        std::vector<std::uint32_t> picks;
    };
    // Reading case one: the 500 gold undamaged component beats the 600 gold ad one even for an ad
    // player, because price is compared before damage fit. In the fifth case, 21 and 22 tie on fit
    // and on price, so the smaller id, 21, wins. The undamaged 23 loses despite being cheaper.
    const Case cases[] = {
        {"component: price before damage fit",
         {{10, item(500, std::nullopt, true)}, {11, item(600, D::ad, true)}},
         D::ad,
         {10}},
        {"component: damage fit breaks a price tie",
         {{10, item(500, std::nullopt, true)}, {11, item(500, D::ad, true)}},
         D::ad,
         {11}},
        {"component: then the smaller id",
         {{12, item(500, std::nullopt, true)}, {11, item(500, std::nullopt, true)}},
         D::ad,
         {11}},
        {"finished: damage fit before price",
         {{20, item(1000, std::nullopt, false)}, {21, item(4000, D::ap, false)}},
         D::ap,
         {21}},
        {"finished: then price, then the smaller id",
         {{22, item(2000, D::ap, false)},
          {21, item(2000, D::ap, false)},
          {23, item(1500, std::nullopt, false)}},
         D::ap,
         {21}},
        {"finished: 999 is too little, 1000 qualifies",
         {{30, item(999, D::ad, false)}, {31, item(1000, std::nullopt, false)}},
         D::ad,
         {31}},
        {"another damage kind is never offered",
         {{40, item(300, D::ap, true)}, {41, item(3000, D::ap, false)}},
         D::ad,
         {}},
        {"mixed damage keeps every candidate",
         {{40, item(300, D::ap, true)}, {41, item(3000, D::ad, false)}},
         D::mixed,
         {40, 41}},
        {"an item without the answer is no candidate",
         {{50,
           [] {
               // A 300 gold component carrying only the mr answer. It would be a valid armor pick
               // in every other respect, so its absence shows the answer filter alone excludes it.
               ItemTags t;
               t.cost = 300;
               t.is_component = true;
               t.answers = {Answer::mr};
               return t;
           }()}},
         D::ad,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> ids;
        // Only ids are compared here; the names are just the costs.
        for (const Pick& pick : items_answering(c.items, Answer::armor, c.own))
            ids.push_back(pick.item_id);
        EXPECT_EQ(ids, c.picks);
    }
    // Doran's Helm answers armor and mr for 450 gold but is no component: never picked.
    for (Answer a : {Answer::armor, Answer::mr})
        for (const Pick& pick : items_answering(store().items, a, D::mixed))
            EXPECT_NE(pick.item_id, 1120u);
}

// Names keep their input order. Two names are joined with "and"; longer lists use commas with
// "and" before the last name and no comma before it. An empty list gives an empty string.
TEST(CounterPick, JoinNames) {
    using V = std::vector<std::string>;
    EXPECT_EQ(join_names(V{}), "");
    EXPECT_EQ(join_names(V{"Darius"}), "Darius");
    EXPECT_EQ(join_names(V{"Darius", "Garen"}), "Darius and Garen");
    EXPECT_EQ(join_names(V{"Darius", "Garen", "Sett"}), "Darius, Garen and Sett");
    EXPECT_EQ(join_names(V{"Sett", "Darius", "Garen", "Lux"}), "Sett, Darius, Garen and Lux");
}

// The single-healer reason, with one {} placeholder that fill replaces with the healer's name.
constexpr std::string_view heals_one =
    "{} heals through damage. Antiheal cuts that roughly in half.";

// Only the first "{}" is replaced, so each template here carries exactly one. The text must
// contain one, since replace at std::string::npos throws std::out_of_range.
std::string fill(std::string_view text, std::string_view with) {
    std::string out(text);
    // The 2 is the length of the two-character placeholder being removed.
    out.replace(out.find("{}"), 2, with);
    return out;
}

// The resist rule fires when one damage side carries at least two thirds of the weight. Its items
// are core, or rush with a sentence naming every diver when two or more enemies dive. A spread
// below that gives both resists as situational, naming only the ad side. One healer makes the
// antiheal component core and the finished item situational; two or more raise them to rush and
// core. Three or more hard crowd controllers add tenacity as situational. Suggestions appear in
// that order.
TEST(Threat, Rules) {
    // The three tails begin with a space or none exactly as they are appended, so the joined
    // reason must match the rule's text character for character.
    const std::string dive_zed_talon =
        " Zed and Talon can reach you, so the resist wants to be early rather than third.";
    const std::string tenacity_tail =
        " bring hard crowd control. Tenacity shortens every one of those, which matters more "
        "than the resist when the thing killing you is being unable to move.";
    const std::string antiheal_tail =
        " antiheal is not a late purchase \u2014 the component pays for itself the first time a "
        "fight goes long.";
    struct Case {
        std::string_view what;
        D own;
        std::vector<const ChampionTags*> enemies;
        std::vector<Suggestion> expected;
    };
    // In the fourth case, 4 physical of 6 is exactly the two-thirds line and still counts. The
    // dive sentence names Ahri even though she deals magic damage, so divers are named regardless
    // of their side. In the fifth case, 3 of 5 falls short of two thirds and gives the split
    // wording.
    const Case cases[] = {
        {"physical with two divers, one healer",
         D::ap,
         by_name({"Zed", "Talon", "Darius"}),
         {rule(1029, P::rush, "Zed, Talon and Darius deal physical damage." + dive_zed_talon),
          rule(2421, P::rush, "Zed, Talon and Darius deal physical damage." + dive_zed_talon),
          rule(3916, P::core, fill(heals_one, "Darius")),
          rule(3165, P::situational, fill(heals_one, "Darius"))}},
        {"physical with one diver",
         D::ad,
         by_name({"Zed", "Darius", "Garen"}),
         {rule(1029, P::core, "Zed, Darius and Garen deal physical damage."),
          rule(3026, P::core, "Zed, Darius and Garen deal physical damage."),
          rule(3123, P::rush, "Darius and Garen both heal. With two of them," + antiheal_tail),
          rule(3033, P::core, "Darius and Garen both heal. With two of them," + antiheal_tail)}},
        {"a magic share of exactly 2/3, three hard crowd controllers",
         D::ap,
         by_name({"Darius", "Lux", "Ahri"}),
         {rule(1033, P::core, "Lux and Ahri deal magic damage."),
          rule(3102, P::core, "Lux and Ahri deal magic damage."),
          rule(3916, P::core, fill(heals_one, "Darius")),
          rule(3165, P::situational, fill(heals_one, "Darius")),
          rule(3111, P::situational, "Darius, Lux and Ahri all" + tenacity_tail),
          rule(3173, P::situational, "Darius, Lux and Ahri all" + tenacity_tail)}},
        {"a physical share of 4 of 6, three divers",
         D::ap,
         by_name({"Darius", "Garen", "Lux", "Zed", "Talon", "Ahri"}),
         {rule(1029, P::rush,
               "Darius, Garen, Zed and Talon deal physical damage. Zed, Talon and Ahri can reach "
               "you, so the resist wants to be early rather than third."),
          rule(2421, P::rush,
               "Darius, Garen, Zed and Talon deal physical damage. Zed, Talon and Ahri can reach "
               "you, so the resist wants to be early rather than third."),
          rule(3916, P::rush, "Darius and Garen both heal. With two of them," + antiheal_tail),
          rule(3165, P::core, "Darius and Garen both heal. With two of them," + antiheal_tail),
          rule(3111, P::situational, "Darius, Garen, Lux and Ahri all" + tenacity_tail),
          rule(3173, P::situational, "Darius, Garen, Lux and Ahri all" + tenacity_tail)}},
        {"split 3 of 5, three healers, four hard crowd controllers",
         D::ad,
         by_name({"Darius", "Garen", "Lux", "Zed", "Soraka"}),
         {rule(1029, P::situational,
               "The enemy damage is split \u2014 Darius, Garen and Zed on the physical side. "
               "Stacking one resist leaves you open to the other, so buy towards whichever half "
               "is actually killing you."),
          rule(1033, P::situational,
               "The enemy damage is split \u2014 Darius, Garen and Zed on the physical side. "
               "Stacking one resist leaves you open to the other, so buy towards whichever half "
               "is actually killing you."),
          rule(3123, P::rush,
               "Darius, Garen and Soraka all heal. With three of them," + antiheal_tail),
          rule(3033, P::core,
               "Darius, Garen and Soraka all heal. With three of them," + antiheal_tail),
          rule(3111, P::situational, "Darius, Garen, Lux and Soraka all" + tenacity_tail),
          rule(2517, P::situational, "Darius, Garen, Lux and Soraka all" + tenacity_tail)}},
        {"split by a mixed enemy: only ad enemies are named",
         D::ad,
         by_name({"Kai'Sa", "Lux", "Darius"}),
         {rule(1029, P::situational,
               "The enemy damage is split \u2014 Darius on the physical side. Stacking one "
               "resist leaves you open to the other, so buy towards whichever half is actually "
               "killing you."),
          rule(1033, P::situational,
               "The enemy damage is split \u2014 Darius on the physical side. Stacking one "
               "resist leaves you open to the other, so buy towards whichever half is actually "
               "killing you."),
          rule(3123, P::core, fill(heals_one, "Darius")),
          rule(3033, P::situational, fill(heals_one, "Darius"))}},
        {"two enemies give no damage profile",
         D::ad,
         by_name({"Aatrox", "Ahri"}),
         {rule(3123, P::core, fill(heals_one, "Aatrox")),
          rule(3033, P::situational, fill(heals_one, "Aatrox"))}},
        {"two divers alone give nothing", D::ad, by_name({"Zed", "Talon"}), {}},
        {"six healers, five hard crowd controllers",
         D::ad,
         by_name({"Aatrox", "Darius", "Garen", "Olaf", "Illaoi", "Fiora"}),
         {rule(1029, P::core,
               "Aatrox, Darius, Garen, Olaf, Illaoi and Fiora deal physical damage."),
          rule(3026, P::core,
               "Aatrox, Darius, Garen, Olaf, Illaoi and Fiora deal physical damage."),
          rule(3123, P::rush,
               "Aatrox, Darius, Garen, Olaf, Illaoi and Fiora all heal. With most of them," +
                   antiheal_tail),
          rule(3033, P::core,
               "Aatrox, Darius, Garen, Olaf, Illaoi and Fiora all heal. With most of them," +
                   antiheal_tail),
          rule(3111, P::situational, "Aatrox, Darius, Garen, Illaoi and Fiora all" + tenacity_tail),
          rule(2517, P::situational,
               "Aatrox, Darius, Garen, Illaoi and Fiora all" + tenacity_tail)}},
        {"no enemies", D::ad, {}, {}},
    };
    // Every case runs against the embedded item table, so the item ids in the expected lists are
    // the store's real picks for each answer and damage kind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(threat_suggestions(store().items, c.enemies, c.own), c.expected);
    }
}

// A hand-made true-damage diver that is absent from the store, used to show that true damage adds
// no weight to either side.
TEST(Threat, TrueDamageWeighsNothing) {
    ChampionTags t;
    t.name = "Trueshot";
    t.damage_type = D::true_;
    t.dive = true;
    // The same pointer is used three times, and each entry counts as its own enemy, as the
    // repeated name in the reason below shows.
    const std::vector<const ChampionTags*> three_true = {&t, &t, &t};
    // Three true-damage divers give no suggestion at all: no weighted side exists, and their
    // diving alone triggers nothing.
    EXPECT_TRUE(threat_suggestions(store().items, three_true, D::ad).empty());
    // With one ad enemy beside them the physical side takes all the weight and names them all.
    const auto ad = by_name({"Darius"});
    // Darius is the only weighted enemy, so the physical side holds all the weight. The reason
    // still names all three enemies, and the two divers push the armor picks to rush.
    const std::vector<const ChampionTags*> enemies = {&t, ad[0], &t};
    const std::string reason =
        "Trueshot, Darius and Trueshot deal physical damage. Trueshot and Trueshot can reach "
        "you, so the resist wants to be early rather than third.";
    EXPECT_EQ(std::vector(threat_suggestions(store().items, enemies, D::ap)),
              (std::vector{rule(1029, P::rush, reason), rule(2421, P::rush, reason),
                           rule(3916, P::core, fill(heals_one, "Darius")),
                           rule(3165, P::situational, fill(heals_one, "Darius"))}));
}

// A snapshot of two teams; the player is entry 0.
struct Lane {
    // The snapshot fields are filled in order: name, items, level, team, role. The player and the
    // two allies are on team 1, and the top-lane opponent is on team 2.
    LaneSnapshot snapshot;
    // The player sits at index 0 and the opponent at index 2, both top. Levels 9 and 7 give the
    // level delta of 2 seen in the expected standings, and gold_in_hand is passed through as the
    // standing's last field.
    Lane(std::vector<ItemCount> own, std::vector<ItemCount> theirs,
         std::string_view own_champion = "Garen", std::string_view their_champion = "Darius") {
        snapshot.active_index = 0;
        snapshot.gold_in_hand = 1234;
        snapshot.players = {
            {std::string(own_champion), std::move(own), 9, 1, qf::Role::top},
            {"Lux", {}, 9, 2, qf::Role::middle},
            {std::string(their_champion), std::move(theirs), 7, 2, qf::Role::top},
            {"Ahri", {}, 9, 1, qf::Role::middle},
        };
    }
};

// Footing depends only on the signed gold difference of carried items. A difference of 1000 or
// more is ahead, -1000 or less is behind, and anything between is even.
TEST(Standing, ItemValuesAndFooting) {
    // Doran's Blade and two Health Potions against Doran's Shield and a Stealth Ward.
    Lane lane({{1055, 1}, {2003, 2}}, {{1054, 1}, {3340, 1}});
    // The Standing fields are footing, opponent name, gold delta, level delta and gold in hand. A
    // difference of 100 in the player's favour is well inside the even band.
    EXPECT_EQ(lane_standing(store().items, lane.snapshot),
              (Standing{Footing::even, "Darius", 100, 2, 1234}));

    // A table where item 1 costs 1 gold, so a carried count equals its gold value and each case
    // states the two values directly.
    ItemTable gold;
    gold[1].cost = 1;
    struct Case {
        std::uint32_t own, theirs;
        Footing footing;
    };
    // The pairs 999 against 0 and 1000 against 0 sit on either side of the ahead threshold. The
    // pairs 1 against 1000 and 0 against 1000 sit on either side of the behind threshold.
    const Case cases[] = {
        {0, 1000, Footing::behind}, {1, 1000, Footing::even}, {999, 0, Footing::even},
        {1000, 0, Footing::ahead},  {0, 0, Footing::even},    {0, 2500, Footing::behind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.own) + " vs " + std::to_string(c.theirs));
        Lane l({{1, c.own}}, {{1, c.theirs}});
        auto standing = lane_standing(gold, l.snapshot);
        ASSERT_TRUE(standing);
        // The delta is widened to 64 bits before subtracting, so a player poorer than the opponent
        // gets a negative value rather than a wrapped unsigned one.
        EXPECT_EQ(standing->gold_delta, std::int64_t{c.own} - std::int64_t{c.theirs});
        EXPECT_EQ(standing->footing, c.footing);
    }
}

// item_value multiplies cost by count and sums the products. Both steps clamp at the largest
// 32-bit value instead of wrapping. Any carried id the table lacks makes the whole value empty,
// even when the other items are known.
TEST(Standing, ItemValueSaturates) {
    ItemTable items;
    // The largest 32-bit cost. Item 2 is exactly half of 2^32, so two of them overflow by one.
    items[1].cost = 4294967295U;
    items[2].cost = 2147483648U;
    items[3].cost = 1;
    struct Case {
        std::vector<ItemCount> carried;
        std::optional<std::uint32_t> value;
    };
    // For example, 2147483648 × 2 = 2^32, which clamps to 4294967295. In the seventh case,
    // 2147483648 + 5 × 1 = 2147483653, which stays below the limit.
    const Case cases[] = {
        {{}, 0},
        {{{3, 4294967295U}}, 4294967295U},
        {{{2, 2}}, 4294967295U},          // the product saturates
        {{{2, 1}, {2, 1}}, 4294967295U},  // the sum saturates instead of wrapping to 0
        {{{1, 1}, {3, 1}}, 4294967295U},
        {{{1, 4294967295U}}, 4294967295U},
        {{{2, 1}, {3, 5}}, 2147483653U},
        {{{3, 1}, {4, 1}}, std::nullopt},  // an item the table lacks
    };
    for (const Case& c : cases) EXPECT_EQ(item_value(items, c.carried), c.value);

    Lane rich({{1, 2}}, {});
    // Two copies of the largest cost clamp to 4294967295. The opponent carries nothing, so that
    // clamped value is the whole delta.
    EXPECT_EQ(lane_standing(items, rich.snapshot)->gold_delta, 4294967295LL);
    // The opponent's two 2^31 items clamp to 4294967295. The 64-bit delta is therefore
    // -4294967295, and the player is behind.
    Lane poor({}, {{2, 1}, {2, 1}});
    auto behind = lane_standing(items, poor.snapshot);
    EXPECT_EQ(behind->gold_delta, -4294967295LL);
    EXPECT_EQ(behind->footing, Footing::behind);
}

// The opponent is the first player, in list order, who is on another team and in the active
// player's role. No standing is given when the active player, their role, such an opponent, or the
// price of any carried item is missing.
TEST(Standing, WhoIsTheLaneOpponent) {
    // A copy of the store's item table, used for every standing in this test.
    const auto items = store().items;
    {
        Lane lane({}, {});
        // A negative level is clamped to 0 before subtracting, so the delta is 9 − 0 = 9.
        lane.snapshot.players[2].level = -3;  // counted as 0
        auto standing = lane_standing(items, lane.snapshot);
        ASSERT_TRUE(standing);
        EXPECT_EQ(standing->level_delta, 9);
    }
    {
        // Two enemies in the top role: the first in the list is the opponent.
        Lane lane({}, {});
        // Sett, on a third team, is inserted before Darius, so two enemies now share the top role.
        lane.snapshot.players.insert(lane.snapshot.players.begin() + 1,
                                     {"Sett", {}, 1, 3, qf::Role::top});
        // The index is 1 because Sett now comes before Darius in the list.
        EXPECT_EQ(lane_opponent(lane.snapshot), 1u);
        EXPECT_EQ(lane_standing(items, lane.snapshot)->opponent, "Sett");
    }
    struct Case {
        std::string_view what;
        void (*change)(LaneSnapshot&);
    };
    // Each change removes exactly one condition the standing needs. With four players, index 4 is
    // one past the end.
    const Case none[] = {
        {"no active player", [](LaneSnapshot& s) { s.active_index.reset(); }},
        {"active index outside the list", [](LaneSnapshot& s) { s.active_index = 4; }},
        {"player without a role", [](LaneSnapshot& s) { s.players[0].role.reset(); }},
        {"no enemy in the role", [](LaneSnapshot& s) { s.players[2].role = qf::Role::jungle; }},
        {"an ally in the role is no opponent", [](LaneSnapshot& s) { s.players[2].team = 1; }},
        {"an item of the player is not in the table",
         [](LaneSnapshot& s) {
             s.players[0].items.push_back({999999, 1});
         }},
        {"an item of the opponent is not in the table",
         [](LaneSnapshot& s) {
             s.players[2].items.push_back({999999, 1});
         }},
    };
    for (const Case& c : none) {
        SCOPED_TRACE(c.what);
        // Before the change, this lane does have a standing, so each empty result comes from the
        // one change alone.
        Lane lane({{1055, 1}}, {{1054, 1}});
        c.change(lane.snapshot);
        EXPECT_EQ(lane_standing(items, lane.snapshot), std::nullopt);
        // A missing standing must also give no state advice.
        EXPECT_TRUE(
            state_advice(store(), lane.snapshot, lane_standing(items, lane.snapshot)).empty());
    }
}

// Advice comes only when behind and the opponent is tagged ad or ap. The player must be tagged
// too, and a mixed opponent gives nothing. It names one rush component that resists the opponent's
// damage. A gap of 2500 or more uses the about-an-item wording; anything smaller uses the ahead
// wording.
TEST(Standing, StateAdvice) {
    const std::string about_an_item =
        " is up on you by about an item. Buy the component you can finish on this trip rather "
        "than holding gold for a spike you cannot afford yet \u2014 the cheap resist is what "
        "wins you the lane back, and it builds into the same thing later anyway.";
    const std::string ahead =
        " is ahead of you. A cheap resist now costs less than the trade "
        "you lose without it.";
    struct Case {
        std::string_view what;
        std::string_view own, opponent;
        std::int64_t delta;
        Footing footing;
        std::vector<Suggestion> expected;
    };
    // The 2500 and 2499 cases sit on either side of the about-an-item wording. The ap player
    // against Darius still gets armor, since the resist follows the opponent's damage.
    const Case cases[] = {
        {"ad against ad, a whole item behind",
         "Garen",
         "Darius",
         -2500,
         Footing::behind,
         {rule(1029, P::rush, "Darius" + about_an_item)}},
        {"ad against ad, just short of an item",
         "Garen",
         "Darius",
         -2499,
         Footing::behind,
         {rule(1029, P::rush, "Darius" + ahead)}},
        {"ad against ap",
         "Garen",
         "Lux",
         -1000,
         Footing::behind,
         {rule(1033, P::rush, "Lux" + ahead)}},
        {"ap against ad",
         "Lux",
         "Darius",
         -4000,
         Footing::behind,
         {rule(1029, P::rush, "Darius" + about_an_item)}},
        {"against mixed damage", "Garen", "Kai'Sa", -3000, Footing::behind, {}},
        {"even", "Garen", "Darius", -999, Footing::even, {}},
        {"ahead", "Garen", "Darius", 5000, Footing::ahead, {}},
        {"untagged player", "Locke", "Darius", -3000, Footing::behind, {}},
        {"untagged opponent", "Garen", "Zaahen", -3000, Footing::behind, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lane lane({}, {}, c.own, c.opponent);
        // The standing is built directly with zero level and gold deltas. The lane only supplies
        // the two champion names to look up.
        const Standing standing{c.footing, std::string(c.opponent), c.delta, 0, 0};
        EXPECT_EQ(state_advice(store(), lane.snapshot, standing), c.expected);
    }
    // No standing: no advice.
    Lane lane({}, {});
    EXPECT_TRUE(state_advice(store(), lane.snapshot, std::nullopt).empty());

    // Only components are kept, each with its own copy of the reason.
    const auto picks = items_answering(store().items, Answer::antiheal, D::ad);
    ASSERT_EQ(picks.size(), 2u);
    // Only the component survives, given rush priority and the passed reason.
    EXPECT_EQ(state_suggestions("why", picks), (std::vector{rule(3123, P::rush, "why")}));
    EXPECT_TRUE(state_suggestions("why", {}).empty());
}

// The standing is computed from real item prices and then fed to the advice, checking that the two
// steps fit together.
TEST(Standing, FromItemsThroughToAdvice) {
    // Garen with a Long Sword against Darius with a B. F. Sword and a Pickaxe: 350 − 2175.
    Lane lane({{1036, 1}}, {{1038, 1}, {1037, 1}});
    auto standing = lane_standing(store().items, lane.snapshot);
    ASSERT_TRUE(standing);
    // The delta is 350 − 2175 = -1825. That is at or below -1000, so the player is behind, but it
    // is above -2500.
    EXPECT_EQ(*standing, (Standing{Footing::behind, "Darius", -1825, 2, 1234}));
    // At -1825 the gap is under an item, so the ahead wording is used, with armor against Darius's
    // physical damage.
    EXPECT_EQ(state_advice(store(), lane.snapshot, standing),
              (std::vector{rule(1029, P::rush,
                                "Darius is ahead of you. A cheap resist now costs less than the "
                                "trade you lose without it.")}));
    EXPECT_EQ(footing_word(Footing::behind), "behind");
    EXPECT_EQ(footing_word(Footing::even), "even");
    EXPECT_EQ(footing_word(Footing::ahead), "ahead");
}

// Ids without tags are dropped before the rule sees the allies. The rule fires only when four or
// more tagged allies hold no front line. It then gives both cheap resists as situational, whatever
// the player's own damage, naming the allies in champion select order. Three tagged allies were
// not enough.
TEST(Gaps, Rule) {
    const std::string squishy =
        "Nobody on your team can hold a front line \u2014 {} are all squishy. Fights will start "
        "on top of you, so a cheap resist buys more than the same gold spent on damage.";
    struct Case {
        std::string_view what;
        std::vector<std::uint32_t> ally_ids;  // as champion select lists them
        D own;
        std::vector<Suggestion> expected;
    };
    // Swapping the fifth ally for Leona's id stops the rule, so one front-line ally is enough to
    // block it.
    const Case cases[] = {
        {"five squishy allies",
         {103, 99, 222, 81, 16},
         D::ap,
         {rule(1029, P::situational, fill(squishy, "Ahri, Lux, Jinx, Ezreal and Soraka")),
          rule(1033, P::situational, fill(squishy, "Ahri, Lux, Jinx, Ezreal and Soraka"))}},
        {"Leona holds a front line", {103, 99, 222, 81, 89}, D::ap, {}},
        {"three tagged and two untagged allies", {103, 99, 222, 904, 0}, D::ap, {}},
        {"four tagged allies are enough; the untagged one is not named",
         {103, 99, 904, 222, 81},
         D::ad,
         {rule(1029, P::situational, fill(squishy, "Ahri, Lux, Jinx and Ezreal")),
          rule(1033, P::situational, fill(squishy, "Ahri, Lux, Jinx and Ezreal"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const ChampionTags*> allies;
        // An unknown id, including 0, simply leaves that ally out rather than failing the test.
        for (std::uint32_t id : c.ally_ids)
            if (const ChampionTags* tags = champion_tags_by_id(store(), id)) allies.push_back(tags);
        // Every case here uses the embedded items, so 1029 and 1033 are the store's resist
        // components.
        EXPECT_EQ(gaps_suggestions(store().items, allies, c.own), c.expected);
    }
}

// Each enum value must map to its lowercase word.
TEST(Suggestions, Words) {
    EXPECT_EQ(qf::priority_word(P::rush), "rush");
    EXPECT_EQ(qf::priority_word(P::core), "core");
    EXPECT_EQ(qf::priority_word(P::situational), "situational");
    EXPECT_EQ(qf::source_word(qf::SuggestionSource::stat), "stat");
    EXPECT_EQ(qf::source_word(qf::SuggestionSource::rule), "rule");
}

}  // namespace
