#pragma once
// The live game watcher: the background task that polls the live game while the League client
// is present and sends each reading into `live_snapshots`, for the life of the program.
//
//   auto [present_tx, present] = runtime::make_watch(false);                // client_present
//   auto [snapshots, readings] = live::make_live_snapshots();               // live_snapshots
//   runtime::spawn(executor, live::run_live_watcher({.presence = std::move(present),
//                                                    .snapshots = std::move(snapshots)}),
//                  "live watcher");

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "live/client.hpp"
#include "live/snapshot.hpp"
#include "runtime/channel.hpp"
#include "runtime/watch.hpp"

namespace qf::live {

// An item of `live_snapshots`: a reading of a running match, or none (no game).
using LiveSnapshot = std::optional<GameSnapshot>;
using LiveSnapshots = runtime::Sender<LiveSnapshot>;
using LiveSnapshotReceiver = runtime::Receiver<LiveSnapshot>;
inline constexpr std::size_t live_snapshots_capacity = 8;

inline std::pair<LiveSnapshots, LiveSnapshotReceiver> make_live_snapshots() {
    return runtime::make_channel<LiveSnapshot>(live_snapshots_capacity);
}

struct LiveWatcherConfig {
    std::string base_url = "https://127.0.0.1:2999";  // trailing "/" are dropped
    std::chrono::steady_clock::duration no_game_pause = std::chrono::seconds(10);
    std::chrono::steady_clock::duration in_game_pause = std::chrono::seconds(30);
    std::chrono::steady_clock::duration dead_pause = std::chrono::seconds(5);
    // `client_present`: polls only while true; every publish ends a pause at once.
    runtime::WatchReceiver<bool> presence;
    LiveSnapshots snapshots;
    // Bounds each whole request.
    std::chrono::steady_clock::duration request_timeout = live_request_timeout;
};

// Runs until the publisher of `client_present` or the receiver of `live_snapshots` is gone,
// or at once when the HTTP client cannot be built (one log line). The empty value is sent only
// when the last value sent was not already empty. Errors of a poll are logged at every poll,
// a refused certificate once per distinct text; no answer and 404 are silent. A poll that
// throws is logged as a task failure and followed by the no-game pause. Run it on a strand
// (runtime::spawn and AppHandle::spawn do).
boost::asio::awaitable<void> run_live_watcher(LiveWatcherConfig config);

// `base` without its trailing "/" characters.
std::string_view trim_base_url(std::string_view base) noexcept;

}  // namespace qf::live
