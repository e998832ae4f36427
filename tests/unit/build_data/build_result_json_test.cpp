/*
 * Pins the exact JSON text that write_build_result and the member writers produce. Comparing whole
 * strings fixes member order, the omission of absent optional members and the escaping of control
 * characters. The tests build results in memory and never read any input.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "build_data/build_result_json.hpp"

namespace qf {
namespace {

// take() moves the finished text out of the writer.
std::string json_of(const BuildResult& result) {
    json::Writer w;
    write_build_result(w, result);
    return std::move(w).take();
}

// Only the members a found build requires; with id left empty, the "id" member is omitted.
ChampionBuild bare_build() {
    ChampionBuild b;
    b.champion = {.key = "Ahri", .name = "Ahri", .id = std::nullopt};
    b.role = Role::middle;
    b.source.provider_label = "OP.GG";
    return b;
}

// Absent optional members are left out entirely, but "items" and "skills" are always written, here
// as empty objects.
TEST(BuildResultJson, BareFoundBuildHasOnlyTheRequiredMembers) {
    EXPECT_EQ(json_of(BuildResult::found(bare_build())),
              R"({"status":"found","champion":{"key":"Ahri","name":"Ahri"},"role":"middle",)"
              R"("source":{"providerLabel":"OP.GG"},"items":{},"skills":{}})");
}

TEST(BuildResultJson, FullBuildKeepsMemberOrder) {
    auto b = bare_build();
    b.champion.id = 103;
    b.source = {.provider_label = "Local",
                .patch = "16.17",
                .region = "kr",
                .tier = "emerald_plus",
                .updated_at = "2026-12-01"};
    // JSON has no NaN, so a NaN rate is written as null; 1.0 keeps its decimal point in the text.
    b.stats =
        BuildStats{.games = 1200, .win_rate = 0.5, .pick_rate = 1.0, .ban_rate = std::nan("")};
    b.matchup = MatchupNote{.opponent = {.key = "Zed", .name = "Zed", .id = std::nullopt},
                            .tip = "Dodge\tthe \x01shuriken",
                            .lane_advantage = LaneAdvantage::theirs,
                            .play_style = "poke"};
    // An item whose name is empty is written with its id alone.
    b.items.starters = {ItemGroup{.items = {{1056, "Doran's Ring"}, {2003, std::nullopt}},
                                  .stats = BuildStats{.games = 10},
                                  .label = "Start"}};
    // An empty ItemGroup still writes "items":[], but its absent stats are omitted; a default
    // BuildStats is written as "stats":{}.
    b.items.boots = {ItemGroup{}};
    b.items.core = {ItemGroup{.items = {{6655, std::nullopt}}, .stats = BuildStats{}}};
    // The Korean label passes through as UTF-8, not as escapes; an empty RunePage becomes {},
    // while an empty SummonerSet keeps "spells":[].
    b.runes = {RunePage{.primary_style = 8100,
                        .secondary_style = 8200,
                        .primary = {8112, 8126},
                        .secondary = {8226},
                        .shards = {5008},
                        .stats = BuildStats{.win_rate = 0.52},
                        .label = "라벨"},
               RunePage{}};
    b.summoners = {SummonerSet{.spells = {{4, "Flash"}, {14, std::nullopt}}}, SummonerSet{}};
    // Skill slots are written as their letters, and the order list keeps repeats and sequence as
    // given.
    b.skills = {.priority = {SkillSlot::Q, SkillSlot::W, SkillSlot::E},
                .order = {SkillSlot::Q, SkillSlot::E, SkillSlot::W, SkillSlot::R}};
    EXPECT_EQ(
        json_of(BuildResult::found(std::move(b))),
        R"({"status":"found","champion":{"key":"Ahri","name":"Ahri","id":103},"role":"middle",)"
        R"("source":{"providerLabel":"Local","patch":"16.17","region":"kr","tier":"emerald_plus","updatedAt":"2026-12-01"},)"
        R"("stats":{"games":1200,"winRate":0.5,"pickRate":1.0,"banRate":null},)"
        R"("matchup":{"opponent":{"key":"Zed","name":"Zed"},"tip":"Dodge\tthe \u0001shuriken","laneAdvantage":"theirs","playStyle":"poke"},)"
        R"("items":{"starters":[{"items":[{"id":1056,"name":"Doran's Ring"},{"id":2003}],"stats":{"games":10},"label":"Start"}],)"
        R"("boots":[{"items":[]}],"core":[{"items":[{"id":6655}],"stats":{}}]},)"
        R"("runes":[{"primaryStyle":8100,"secondaryStyle":8200,"primary":[8112,8126],"secondary":[8226],"shards":[5008],"stats":{"winRate":0.52},"label":"라벨"},{}],)"
        R"("summoners":[{"spells":[{"id":4,"name":"Flash"},{"id":14}]},{"spells":[]}],)"
        R"("skills":{"priority":["Q","W","E"],"order":["Q","E","W","R"]}})");
}

// A noData result writes all five members even when the detail is an empty string.
TEST(BuildResultJson, NoDataAlwaysCarriesFiveMembers) {
    EXPECT_EQ(
        json_of(BuildResult::no_data({.champion_key = "Aatrox",
                                      .champion_name = "Aatrox",
                                      .role = Role::utility,
                                      .detail = ""})),
        R"({"status":"noData","championKey":"Aatrox","championName":"Aatrox","role":"utility","detail":""})");
}

// Exercises the member writers on their limits: an empty id list gives [], the top uint32 and
// uint64 values print exactly, and an empty count gives null.
TEST(BuildResultJson, MemberWriters) {
    json::Writer w;
    json::Object o(w);
    write_tag(o, "event", "compChanged");
    write_id_list(o, "ally", {});
    const std::uint32_t ids[] = {0, 4294967295u};
    write_id_list(o, "enemy", ids);
    write_optional_count(o, "none", std::nullopt);
    write_optional_count(o, "some", 18446744073709551615u);
    o.end();
    EXPECT_EQ(
        w.text(),
        R"({"event":"compChanged","ally":[],"enemy":[0,4294967295],"none":null,"some":18446744073709551615})");
}

}  // namespace
}  // namespace qf
