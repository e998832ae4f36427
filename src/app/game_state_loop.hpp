#pragma once
// The game-state loop: every reading of the live game becomes a "game:state" event with the
// threat and state advice and the lane standing; when its champion, position and lane opponent
// differ from the last automatic lookup, the build is looked up first ("live:build").

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "app/event_payloads.hpp"
#include "app/last_lookup.hpp"
#include "commands/states.hpp"
#include "live/snapshot.hpp"
#include "live/watcher.hpp"
#include "recommend/lane_snapshot.hpp"
#include "recommend/tag_store.hpp"
#include "shell/app_handle.hpp"

namespace qf {

struct GameStateLoopConfig {
    shell::AppHandle app;
    live::LiveSnapshotReceiver snapshots;
    std::shared_ptr<LastLookup> last_lookup;
    std::shared_ptr<BuildService> service;
};

// What the lane standing reads of a reading (team as its byte, a negative level as 0).
recommend::LaneSnapshot lane_snapshot_of(const live::GameSnapshot& snapshot);

// The playing state of one reading: the player's fields, threat, standing, state advice, the
// item names and the lane opponent's key.
PlayingState build_playing_state(const recommend::TagStore& store,
                                 const live::GameSnapshot& snapshot);

// Runs until the live game watcher is gone and its queue is drained, or the tag files do not
// load. A reading whose handling throws is logged as a task failure and its triple forgotten; a
// lookup it started whose build was not sent yet gets it with the error of a lookup that ended
// without an answer. Then the loop takes the next reading.
boost::asio::awaitable<void> run_game_state_loop(GameStateLoopConfig config);

}  // namespace qf
