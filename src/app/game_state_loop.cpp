/*
 * Turns each reading of the live game into a "game:state" event. take_reading receives the next
 * reading from the snapshot queue and hands it to handle_reading. handle_reading loads the tag
 * store once, builds the playing state and, when remember_lookup reports a new champion, position
 * and opponent triple, looks up and emits the live build before the state. run_game_state_loop
 * drives these passes through runtime::run_passes and shares one OwedBuild across them, so a
 * failed pass can settle a build that was owed but never paid. lane_snapshot_of and
 * build_playing_state are the synchronous part, which reads only the snapshot and the tag store.
 */
#include "app/game_state_loop.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/live_build.hpp"
#include "app/owed_build.hpp"
#include "json/writer.hpp"
#include "platform/log.hpp"
#include "recommend/lookups.hpp"
#include "recommend/standing.hpp"
#include "recommend/threat.hpp"
#include "runtime/run_passes.hpp"

namespace qf {
namespace {

using runtime::Next;

void emit_game_state(const shell::AppHandle& app, const GameState& state) {
    json::Writer writer(128);
    write_game_state(writer, state);
    // The writer is moved from, so its text is handed to emit without a copy.
    app.emit("game:state", std::move(writer).take());
}

std::optional<std::string> copy(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// One reading: its lookup when the triple is new, then its state. The loop stops when the tag
// files do not load.
boost::asio::awaitable<Next> handle_reading(GameStateLoopConfig& config, OwedBuild& owed,
                                            live::LiveSnapshot reading) {
    // An empty reading means no game is running: noGame is emitted and the loop keeps going.
    if (!reading) {
        emit_game_state(config.app, GameState{});
        co_return Next::go_on;
    }
    // If the tag store fails to load, the failure is logged and the whole loop stops rather than
    // skipping this one reading.
    auto store = co_await recommend::load_tag_store_once();
    if (!store) {
        platform::log_line(recommend::describe_tag_store_failure(store.error()));
        co_return Next::stop;
    }
    GameState state{std::make_unique<PlayingState>(build_playing_state(**store, *reading))};
    // The reading is released before the awaits below, so it is not held while the lookup runs.
    reading.reset();  // the reading is handled; release it before the lookup

    const auto& playing = *state.playing;
    if (playing.champion_key) {
        // A missing role becomes an empty position string, which is then part of the remembered
        // triple.
        const std::string_view position = playing.role ? role_word(*playing.role) : "";
        const auto opponent = playing.opponent_key
                                  ? std::optional<std::string_view>(*playing.opponent_key)
                                  : std::nullopt;
        // The lookup runs only when the triple differs from the last one; remember_lookup has
        // already stored the new triple when it returns true.
        if (co_await remember_lookup(*config.last_lookup, *playing.champion_key, position,
                                     opponent)) {
            // The build is marked owed before the lookup is awaited and paid only after it is
            // emitted. A throw in between leaves it owed for settle_failed_pass.
            owed.owe(*playing.champion_key, position);
            auto build = co_await lookup_live_build(std::nullopt, *config.service,
                                                    *playing.champion_key, position, opponent);
            // After an error the triple is forgotten, so the same triple is looked up again on the
            // next reading instead of being treated as done.
            if (build.error) co_await forget_lookup(*config.last_lookup);
            emit_live_build(config.app, std::move(build));
            owed.paid();
        }
    }
    // The state is emitted after the build event, so a new build arrives before the state it
    // belongs to.
    emit_game_state(config.app, state);
    co_return Next::go_on;
}

// The next reading and its handling; the loop stops when the watcher is gone and its queue is
// drained.
boost::asio::awaitable<Next> take_reading(GameStateLoopConfig& config, OwedBuild& owed) {
    // An empty receive means the watcher is gone and its queue is drained; that ends the loop.
    auto reading = co_await config.snapshots.receive();
    if (!reading) co_return Next::stop;
    co_return co_await handle_reading(config, owed, std::move(*reading));
}

}  // namespace

recommend::LaneSnapshot lane_snapshot_of(const live::GameSnapshot& snapshot) {
    recommend::LaneSnapshot lane;
    lane.active_index = snapshot.active_index;
    lane.gold_in_hand = snapshot.gold_in_hand;
    lane.players.reserve(snapshot.players.size());
    for (const auto& player : snapshot.players) {
        auto& out = lane.players.emplace_back();
        out.champion_name = player.champion_name;
        out.items.reserve(player.items.size());
        for (const auto& item : player.items) out.items.push_back({item.item_id, item.count});
        // Negative levels are clamped to 0; for example, -1 becomes 0.
        out.level = std::max(player.level, 0);
        // The team is narrowed to a byte to match the lane snapshot's field.
        out.team = static_cast<std::uint8_t>(player.team);
        out.role = player.role;
    }
    return lane;
}

PlayingState build_playing_state(const recommend::TagStore& store,
                                 const live::GameSnapshot& snapshot) {
    PlayingState state;
    state.game_time = snapshot.game_time;
    const auto lane = lane_snapshot_of(snapshot);
    // active_player may find no player. In that case own is null, threat stays empty, the champion
    // fields stay absent and the level stays 0.
    const auto* player = recommend::active_player(lane);
    const auto* own =
        player ? recommend::champion_tags_by_name(store, player->champion_name) : nullptr;

    if (own) {
        std::vector<const recommend::ChampionTags*> enemies;
        for (const auto& other : lane.players) {
            // Enemies are the players on a different team from the active player. Names the tag
            // store does not know are skipped rather than added as null.
            if (other.team == player->team) continue;
            if (const auto* tags = recommend::champion_tags_by_name(store, other.champion_name))
                enemies.push_back(tags);
        }
        state.threat = recommend::threat_suggestions(store.items, enemies, own->damage_type);
    }
    // Standing and state advice are computed even without an active player; only threat needs the
    // player's own tags.
    state.standing = recommend::lane_standing(store.items, lane);
    state.state = recommend::state_advice(store, lane, state.standing);
    // Item names are gathered from both lists, so every suggested item that the table knows has a
    // name.
    for (const auto& suggestion : state.threat)
        recommend::add_item_name(store, state.item_names, suggestion.item_id);
    for (const auto& suggestion : state.state)
        recommend::add_item_name(store, state.item_names, suggestion.item_id);

    if (player) {
        state.champion = player->champion_name;
        state.champion_key = copy(recommend::champion_key_by_name(store, player->champion_name));
        state.role = player->role;
        state.level = static_cast<std::uint32_t>(player->level);
        // lane_opponent gives an index into lane.players, and that player's name is mapped to a
        // champion key.
        if (const auto opponent = recommend::lane_opponent(lane))
            state.opponent_key =
                copy(recommend::champion_key_by_name(store, lane.players[*opponent].champion_name));
    }
    return state;
}

boost::asio::awaitable<void> run_game_state_loop(GameStateLoopConfig config) {
    OwedBuild owed;
    // Both lambdas capture config and owed by reference; these live in this coroutine's frame for
    // the whole run_passes call.
    co_await runtime::run_passes(
        [&] { return take_reading(config, owed); },
        [&] { return settle_failed_pass(config.app, *config.last_lookup, owed); });
}

}  // namespace qf
