// Writing a full build (every list filled) as JSON; reports bytes per second.
#include <benchmark/benchmark.h>

#include "build_data/build_result_json.hpp"

namespace {

using namespace qf;

// Every stats block shares the same rates and differs only in games, so the written numbers vary
// only in that count.
BuildStats stats(std::uint64_t games) {
    return {.games = games, .win_rate = 0.5123, .pick_rate = 0.0871, .ban_rate = 0.0123};
}

// Item ids run upward from first; for example, group(6000, 3) holds ids 6000, 6001 and 6002. The
// quoted label puts escaping into each group.
ItemGroup group(std::uint32_t first, std::size_t n) {
    ItemGroup g{.stats = stats(4000), .label = "Core \"build\""};
    for (std::size_t i = 0; i < n; ++i)
        g.items.push_back({static_cast<std::uint32_t>(first + i), "Item name with words"});
    return g;
}

ChampionBuild full_build() {
    ChampionBuild b;
    b.champion = {.key = "MonkeyKing", .name = "Wukong", .id = 62};
    b.role = Role::jungle;
    b.source = {.provider_label = "OP.GG",
                .patch = "16.17",
                .region = "global",
                .tier = "emerald_plus",
                .updated_at = "2026-12-01T10:00:00Z"};
    b.stats = stats(123456);
    // The tip holds a tab, which a JSON string must carry escaped.
    b.matchup = MatchupNote{.opponent = {.key = "LeeSin", .name = "Lee Sin", .id = 64},
                            .tip = "Gank early,\tfight around dragons.",
                            .lane_advantage = LaneAdvantage::ours,
                            .play_style = "aggressive"};
    // Three passes give each of the four item lists, the rune pages and the summoner sets three
    // entries, so every array holds several elements.
    for (int i = 0; i < 3; ++i) {
        b.items.starters.push_back(group(1000, 2));
        b.items.boots.push_back(group(3000, 1));
        b.items.core.push_back(group(6000, 3));
        b.items.situational.push_back(group(3100, 6));
        b.runes.push_back(RunePage{.primary_style = 8000,
                                   .secondary_style = 8400,
                                   .primary = {8010, 9111, 9104, 8299},
                                   .secondary = {8444, 8451},
                                   .shards = {5008, 5008, 5001},
                                   .stats = stats(20000),
                                   .label = "Conqueror"});
        b.summoners.push_back(
            SummonerSet{.spells = {{4, "Flash"}, {11, "Smite"}}, .stats = stats(9000)});
    }
    b.skills.priority = {SkillSlot::Q, SkillSlot::E, SkillSlot::W};
    // i % 4 gives 0, 1, 2, 3, 0, … across the 18 entries, cycling through the first four SkillSlot
    // values.
    for (int i = 0; i < 18; ++i) b.skills.order.push_back(static_cast<SkillSlot>(i % 4));
    return b;
}

void BM_WriteBuildResult(benchmark::State& state) {
    // The result is built once outside the loop, so only the writing is timed.
    const auto result = BuildResult::found(full_build());
    std::size_t bytes = 0;
    // A fresh writer each iteration starts from an empty buffer. bytes sums the output sizes, so
    // the rate counts JSON written, and DoNotOptimize keeps the write from being dropped.
    for (auto _ : state) {
        json::Writer w;
        write_build_result(w, result);
        bytes += w.text().size();
        benchmark::DoNotOptimize(w.text().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteBuildResult);

}  // namespace
