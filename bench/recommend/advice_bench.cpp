// The tag store load from the compiled-in files, and one full advice pass for a 5 v 5 game.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "recommend/gaps.hpp"
#include "recommend/lookups.hpp"
#include "recommend/standing.hpp"
#include "recommend/threat.hpp"

namespace {

using namespace qf::recommend;

void BM_LoadTagStore(benchmark::State& state) {
    for (auto _ : state) {
        auto store = load_tag_store();
        if (!store) state.SkipWithError("the embedded tag files do not load");
        benchmark::DoNotOptimize(store);
    }
    state.SetItemsProcessed(state.iterations());  // loads per second
}
BENCHMARK(BM_LoadTagStore);

// Threat and gaps for the champion-select view, then threat, standing and state for a reading
// of the running game, as the two loops ask them.
void BM_FullAdvicePass(benchmark::State& state) {
    const auto loaded = load_tag_store();
    if (!loaded) {
        state.SkipWithError("the embedded tag files do not load");
        return;
    }
    const TagStore& store = *loaded;
    const std::vector<std::uint32_t> ally_ids = {86, 64, 103, 222, 412};   // Garen, Lee Sin, ...
    const std::vector<std::uint32_t> enemy_ids = {122, 121, 99, 236, 16};  // Darius, Kha'Zix, ...
    LaneSnapshot snapshot;
    snapshot.active_index = 0;
    snapshot.gold_in_hand = 850;
    const qf::Role roles[] = {qf::Role::top, qf::Role::jungle, qf::Role::middle, qf::Role::bottom,
                              qf::Role::utility};
    for (std::size_t team = 0; team < 2; ++team)
        for (std::size_t i = 0; i < 5; ++i) {
            const auto id = (team == 0 ? ally_ids : enemy_ids)[i];
            snapshot.players.push_back({champion_tags_by_id(store, id)->name,
                                        {{1055, 1}, {2003, 2}, {1036, 1}, {3340, 1}},
                                        6,
                                        static_cast<std::uint8_t>(team),
                                        roles[i]});
        }
    snapshot.players[5].items.push_back({1038, 1});  // the lane opponent is ahead

    for (auto _ : state) {
        std::vector<const ChampionTags*> allies, enemies;
        for (auto id : ally_ids) allies.push_back(champion_tags_by_id(store, id));
        for (auto id : enemy_ids) enemies.push_back(champion_tags_by_id(store, id));
        const auto own = allies.front()->damage_type;
        auto threat = threat_suggestions(store.items, enemies, own);
        auto gaps = gaps_suggestions(store.items, allies, own);

        std::vector<const ChampionTags*> live_enemies;
        for (const auto& player : snapshot.players)
            if (player.team != snapshot.players[0].team)
                live_enemies.push_back(champion_tags_by_name(store, player.champion_name));
        auto live_threat = threat_suggestions(store.items, live_enemies, own);
        auto standing = lane_standing(store.items, snapshot);
        auto advice = state_advice(store, snapshot, standing);
        benchmark::DoNotOptimize(threat);
        benchmark::DoNotOptimize(gaps);
        benchmark::DoNotOptimize(live_threat);
        benchmark::DoNotOptimize(advice);
    }
    state.SetItemsProcessed(state.iterations());  // passes per second
}
BENCHMARK(BM_FullAdvicePass);

}  // namespace
