#include "build_data/opgg/map.hpp"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_data/build_result_json.hpp"
#include "build_data/opgg/payload.hpp"
#include "test_json.hpp"

namespace qf::opgg {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::json_of;
using testing::read_fixture;

std::string json_text(const BuildResult& result) {
    json::Writer w;
    write_build_result(w, result);
    return std::move(w).take();
}

std::vector<std::uint32_t> ids_of(const ItemGroup& group) {
    std::vector<std::uint32_t> ids;
    for (const auto& item : group.items) ids.push_back(item.id);
    return ids;
}

const BuildRequest ahri{.champion_key = "Ahri", .role = Role::middle};
const BuildRequest ahri_vs_zed{.champion_key = "Ahri", .opponent = "Zed", .role = Role::middle};

TEST(MapAnalysis, RealJinxAnswerIsAFoundBuild) {
    const auto root = decode_payload(read_fixture("opgg_analysis_jinx_aram_2026-10-18.txt"));
    ASSERT_TRUE(root);
    const BuildRequest jinx{.champion_key = "Jinx", .role = Role::bottom};
    const auto result = map_opgg_analysis(jinx, *root, "OP.GG");
    ASSERT_TRUE(result.build());
    // Items with their names, the later groups merged (Infinity Edge is already core, the
    // fifth items carry names only), spells, skills from "skills" and "skill_masteries".
    // The answer names its runes without ids, so it has no rune page.
    EXPECT_EQ(
        json_text(result),
        R"({"status":"found","champion":{"key":"Jinx","name":"Jinx"},"role":"bottom",)"
        R"("source":{"providerLabel":"OP.GG"},"stats":{"winRate":0.53,"pickRate":0.13},)"
        R"("items":{"starters":[{"items":[{"id":1038,"name":"B. F. Sword"},{"id":2003,"name":"Health Potion"},)"
        R"({"id":2003,"name":"Health Potion"}]}],"boots":[{"items":[{"id":3006,"name":"Berserker's Greaves"}]}],)"
        R"("core":[{"items":[{"id":3032,"name":"Yun Tal Wildarrows"},{"id":3085,"name":"Runaan's Hurricane"},)"
        R"({"id":3031,"name":"Infinity Edge"}]}],"situational":[{"items":[{"id":3036,"name":"Lord Dominik's Regards"}]},)"
        R"({"items":[{"id":3072,"name":"Bloodthirster"}]}]},"summoners":[{"spells":[{"id":4},{"id":6}]}],)"
        R"("skills":{"priority":["Q","W","E"],"order":["Q","W","E","Q","Q","R","Q","W","Q","W","R","W","W","E","E"]}})");
}

TEST(MapAnalysis, RealAnswersWithoutItemsAreNoData) {
    const BuildRequest wukong{.champion_key = "MonkeyKing", .role = Role::jungle};
    for (auto name : {"opgg_analysis_wukong_jungle.txt", "opgg_synergies_wukong_support.txt"}) {
        SCOPED_TRACE(name);
        const auto root = decode_payload(read_fixture(name));
        ASSERT_TRUE(root);
        const auto result = map_opgg_analysis(wukong, *root, "OP.GG");
        ASSERT_TRUE(result.no_data());
        EXPECT_EQ(result.no_data()->detail, "no build data for MonkeyKing jungle from this source");
        EXPECT_FALSE(map_opgg_matchup(wukong, *root, "OP.GG"));
    }
}

TEST(MapAnalysis, AnswerWithoutDataMemberIsItsOwnData) {
    const auto nested =
        json_of(R"({"data":{"core_items":{"ids":[1]},"summary":{"average_stats":{"play":9}}}})");
    const auto flat =
        json_of(R"({"core_items":{"ids":[1]},"summary":{"average_stats":{"play":9}}})");
    EXPECT_EQ(json_text(map_opgg_analysis(ahri, nested, "L")),
              json_text(map_opgg_analysis(ahri, flat, "L")));
    const auto result = map_opgg_analysis(ahri, flat, "L");
    ASSERT_TRUE(result.build());
    EXPECT_EQ(result.build()->stats->games, 9u);
    EXPECT_EQ(result.build()->source.provider_label, "L");
    EXPECT_EQ(result.build()->source.tier, std::nullopt);
}

TEST(MapAnalysis, DataOfTheWrongKindIsNoData) {
    for (auto root : {R"({"data":null})", R"({"data":"x"})", R"({"data":3})", "null", "[1]"}) {
        const auto result = map_opgg_analysis(ahri, json_of(root), "OP.GG");
        ASSERT_TRUE(result.no_data()) << root;
        EXPECT_EQ(result.no_data()->detail, "no build data for Ahri middle from this source");
        EXPECT_FALSE(map_opgg_matchup(ahri_vs_zed, json_of(root), "OP.GG")) << root;
    }
    BuildRequest named = ahri;
    named.champion_name = "Ahri the Fox";
    EXPECT_EQ(map_opgg_analysis(named, json_of("{}"), "OP.GG").no_data()->detail,
              "no build data for Ahri the Fox middle from this source");
}

TEST(MapAnalysis, PlainTextAnswerIsClippedNoData) {
    const std::string text = "  " + std::string(250, 'x');
    const auto result = map_opgg_analysis(ahri, boost::json::value(text), "OP.GG");
    ASSERT_TRUE(result.no_data());
    EXPECT_EQ(result.no_data()->detail, std::string(200, 'x') + "\u2026");
    EXPECT_FALSE(map_opgg_matchup(ahri_vs_zed, boost::json::value(text), "OP.GG"));
}

TEST(MapAnalysis, LaterGroupsOverlappingEarlierOnesAreDropped) {
    // core [A]; fourth [A,B], [C]; fifth [C,D], [B,E]  →  [C], [B,E]
    const auto root = json_of(R"({"data":{"core_items":{"ids":[1]},
        "fourth_items":[{"ids":[1,2]},{"ids":[3]}],"fifth_items":[{"ids":[3,4]},{"ids":[2,5]}],
        "sixth_items":[{"ids":[6]},{"ids":[5,7]}],"starter_items":{"ids":[6]}}})");
    const auto result = map_opgg_analysis(ahri, root, "OP.GG");
    ASSERT_TRUE(result.build());
    const auto& situational = result.build()->items.situational;
    ASSERT_EQ(situational.size(), 3u);
    EXPECT_THAT(ids_of(situational[0]), ElementsAre(3u));
    EXPECT_THAT(ids_of(situational[1]), ElementsAre(2u, 5u));
    EXPECT_THAT(ids_of(situational[2]), ElementsAre(6u));  // starters do not block
}

TEST(MapAnalysis, CoreGroupAloneIsFoundAndRunesAloneAreNot) {
    EXPECT_TRUE(
        map_opgg_analysis(ahri, json_of(R"({"core_items":{"ids":[3089]}})"), "OP.GG").build());
    const auto no_items =
        json_of(R"({"runes":{"primary_rune_ids":[8112]},"summoner_spells":{"ids":[4]},
                                      "skills":{"order":"QWE"},"summary":{"average_stats":{"play":5}}})");
    EXPECT_TRUE(map_opgg_analysis(ahri, no_items, "OP.GG").no_data());
    EXPECT_FALSE(map_opgg_matchup(ahri_vs_zed, no_items, "OP.GG"));
}

TEST(MapAnalysis, ArraysAreNotReadAsSingleSections) {
    const auto root = json_of(R"({"core_items":[{"ids":[1]},{"ids":[2]}],"boots":[{"ids":[3006]}],
                                   "summoner_spells":[{"ids":[4]}],"skills":[{"order":"Q"}]})");
    EXPECT_TRUE(map_opgg_analysis(ahri, root, "OP.GG").no_data());
    const auto matchup = map_opgg_matchup(ahri_vs_zed, root, "OP.GG");
    ASSERT_TRUE(matchup);
    ASSERT_EQ(matchup->items.core.size(), 1u);
    EXPECT_THAT(ids_of(matchup->items.core[0]), ElementsAre(1u));
    EXPECT_THAT(ids_of(matchup->items.boots[0]), ElementsAre(3006u));
    EXPECT_EQ(matchup->summoners.size(), 1u);
    EXPECT_THAT(matchup->skills.order, ElementsAre(SkillSlot::Q));
}

TEST(MapAnalysis, StatsComeOnlyFromAverageStats) {
    const auto root = json_of(
        R"({"core_items":{"ids":[1]},"play":99,"counters":[{"champion_name":"Zed","play":5}],
                                   "summary":{"average_stats":{"win_rate":"51%","ban_rate":0.1}}})");
    const auto result = map_opgg_analysis(ahri_vs_zed, root, "OP.GG");
    ASSERT_TRUE(result.build());
    ASSERT_TRUE(result.build()->stats);
    EXPECT_EQ(result.build()->stats->games, std::nullopt);
    EXPECT_EQ(result.build()->stats->win_rate, 0.51);
    EXPECT_EQ(result.build()->matchup, std::nullopt);
    EXPECT_EQ(
        map_opgg_analysis(ahri, json_of(R"({"core_items":{"ids":[1]},"summary":[1]})"), "OP.GG")
            .build()
            ->stats,
        std::nullopt);
}

TEST(MapAnalysis, ChampionRefCarriesTheRequestId) {
    BuildRequest request = ahri;
    request.champion_id = 103;
    const auto result = map_opgg_analysis(request, json_of(R"({"core_items":{"ids":[1]},
                                                                "trends":{"win":[{"version":"16.17"}]}})"),
                                          "OP.GG");
    ASSERT_TRUE(result.build());
    EXPECT_EQ(result.build()->champion.id, 103u);
    EXPECT_EQ(result.build()->source.patch, "16.17");
}

boost::json::value matchup_answer(std::string_view data_members,
                                  std::string_view root_members = "") {
    std::string text = "{";
    if (!root_members.empty()) text += std::string(root_members) + ",";
    text += R"("data":{"core_items":[{"ids":[1]}])";
    if (!data_members.empty()) text += "," + std::string(data_members);
    text += "}}";
    return json_of(text);
}

TEST(MapMatchup, NoteAndCounterStats) {
    const auto root = matchup_answer(
        R"("counters":[{"champion_name":"Yasuo","play":50,"win":10},{"champion_name":"Zed","play":120,"win":66},
                        {"champion_name":"Zed","play":1,"win":1}],
           "opponent_champion_tip":"  Dodge the shuriken ","recommended_play_style":"poke",
           "lane_advantage_champion":"Zed","last_items":[{"ids":[1,2]},{"ids":[3]}])",
        R"("opponent_champion":"Zed","my_champion":"AHRI")");
    const auto build = map_opgg_matchup(ahri_vs_zed, root, "OP.GG");
    ASSERT_TRUE(build);
    ASSERT_TRUE(build->stats);
    EXPECT_EQ(build->stats->games, 120u);
    EXPECT_EQ(build->stats->win_rate, 0.55);
    ASSERT_TRUE(build->matchup);
    EXPECT_EQ(build->matchup->opponent.key, "Zed");
    EXPECT_EQ(build->matchup->opponent.name, "Zed");
    EXPECT_EQ(build->matchup->opponent.id, std::nullopt);
    EXPECT_EQ(build->matchup->tip, "Dodge the shuriken");
    EXPECT_EQ(build->matchup->play_style, "poke");
    EXPECT_EQ(build->matchup->lane_advantage, LaneAdvantage::theirs);
    ASSERT_EQ(build->items.situational.size(), 1u);
    EXPECT_THAT(ids_of(build->items.situational[0]), ElementsAre(3u));
    EXPECT_EQ(build->source.tier, std::nullopt);
}

TEST(MapMatchup, CounterEntryRules) {
    auto build = map_opgg_matchup(
        ahri_vs_zed, matchup_answer(R"("counters":[{"champion_name":"Zed","play":0,"win":0}])"),
        "OP.GG");
    ASSERT_TRUE(build && build->stats);
    EXPECT_EQ(build->stats->games, 0u);
    EXPECT_EQ(build->stats->win_rate, std::nullopt);

    // Only the first entry with the name counts, even when a later one would be readable.
    build = map_opgg_matchup(
        ahri_vs_zed, matchup_answer(R"("counters":[{"champion_name":"Zed","play":120.0,"win":60},
                                                                        {"champion_name":"Zed","play":120,"win":60}])"),
        "OP.GG");
    ASSERT_TRUE(build);
    EXPECT_EQ(build->stats, std::nullopt);

    build = map_opgg_matchup(
        ahri_vs_zed, matchup_answer(R"("counters":[{"champion_name":"zed","play":10}])"), "OP.GG");
    EXPECT_EQ(build->stats, std::nullopt);  // names compare byte for byte
    build = map_opgg_matchup(
        ahri_vs_zed, matchup_answer(R"("counters":[{"champion_name":"Zed","play":10,"win":"5"}])"),
        "OP.GG");
    EXPECT_EQ(build->stats->games, 10u);
    EXPECT_EQ(build->stats->win_rate, std::nullopt);
    build = map_opgg_matchup(
        ahri_vs_zed, matchup_answer(R"("counters":{"champion_name":"Zed","play":10})"), "OP.GG");
    EXPECT_EQ(build->stats, std::nullopt);
}

TEST(MapMatchup, LaneAdvantageRule) {
    const auto lane = [](std::string_view holder,
                         std::string_view root_members = "") -> std::optional<LaneAdvantage> {
        std::string data =
            holder.empty() ? "" : R"("lane_advantage_champion":)" + std::string(holder);
        auto build = map_opgg_matchup(ahri_vs_zed, matchup_answer(data, root_members), "OP.GG");
        return build->matchup->lane_advantage;
    };
    EXPECT_EQ(lane(R"("NUNU")", R"("opponent_champion":"NUNU")"), LaneAdvantage::theirs);
    EXPECT_EQ(lane(R"("Ahri")"), LaneAdvantage::ours);
    EXPECT_EQ(lane(R"(" AHRI ")", R"("my_champion":"AHRI")"), LaneAdvantage::ours);
    EXPECT_EQ(lane(R"("AHRI")"), LaneAdvantage::even);   // no name-form conversion
    EXPECT_EQ(lane(R"("Zed")"), LaneAdvantage::theirs);  // the request's opponent key
    EXPECT_EQ(lane(R"("Someone")"), LaneAdvantage::even);
    EXPECT_EQ(lane(R"("  ")"), std::nullopt);
    EXPECT_EQ(lane(""), std::nullopt);
}

TEST(MapMatchup, OpponentNameFallsBackToTheKey) {
    auto build = map_opgg_matchup(ahri_vs_zed, matchup_answer(""), "OP.GG");
    ASSERT_TRUE(build);
    EXPECT_EQ(build->matchup->opponent.name, "Zed");
    build = map_opgg_matchup(ahri_vs_zed, matchup_answer("", R"("opponent_champion":" ZED ")"),
                             "OP.GG");
    EXPECT_EQ(build->matchup->opponent.name, "ZED");
    EXPECT_EQ(build->matchup->opponent.key, "Zed");
    build = map_opgg_matchup(ahri, matchup_answer(""), "OP.GG");
    EXPECT_EQ(build->matchup->opponent.key, "");
    EXPECT_EQ(build->matchup->opponent.name, "");
}

TEST(MapMatchup, FirstEntry) {
    const auto array = json_of("[1,2]");
    const auto empty = json_of("[]");
    const auto one = json_of("7");
    EXPECT_EQ(*first_entry(&array), json_of("1"));
    EXPECT_EQ(first_entry(&empty), nullptr);
    EXPECT_EQ(first_entry(&one), &one);
    EXPECT_EQ(first_entry(nullptr), nullptr);
}

}  // namespace
}  // namespace qf::opgg
