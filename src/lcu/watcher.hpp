#pragma once
// The League client watcher: the background task that finds the client, follows champion
// select and sends every status into `lcu_events`, for the life of the program.
//
//   auto [events, statuses] = runtime::make_channel<lcu::LcuStatus>(lcu::lcu_events_capacity);
//   runtime::spawn(executor, lcu::run_lcu_watcher({.lockfile_path = path,
//                                                  .events = std::move(events)}), "lcu watcher");

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "lcu/error.hpp"
#include "lcu/lockfile.hpp"
#include "lcu/status.hpp"

namespace qf::lcu {

// Bounds of one connection's outside traffic.
struct LcuConnectionLimits {
    std::chrono::steady_clock::duration request_timeout = std::chrono::seconds(5);
    std::chrono::steady_clock::duration socket_setup_timeout = std::chrono::seconds(5);
    std::chrono::steady_clock::duration socket_close_timeout = std::chrono::seconds(1);
};

struct LcuWatcherConfig {
    // The "lockfile" value of the configuration, unchanged; none when not configured.
    std::optional<std::filesystem::path> lockfile_path;
    // After a search that found no usable lockfile.
    std::chrono::steady_clock::duration retry_pause = std::chrono::seconds(5);
    // After a connection ended or could not be opened.
    std::chrono::steady_clock::duration reconnect_pause = std::chrono::seconds(2);
    LcuEvents events;
    LcuConnectionLimits limits = {};
};

// Runs until the receiver of `lcu_events` is gone. Problems are written as log lines; a search
// or connection that throws is logged as a task failure and followed by the retry pause and a
// new search. The sender is released when the task ends, which closes the channel. Run it on a
// strand (runtime::spawn does).
//
// A client that ends leaves its lockfile behind, broken, or replaced by its successor's (or the
// search moves on to a stale one elsewhere): once a connection that sent clientConnected has
// ended, the first search that does not give a connection again reports clientOffline, once,
// through `report_status`: at once when it finds another lockfile (other path or contents), or
// one that does not read as one; after a failed attempt when it finds the same one. It names the
// lockfile the client answered with (a search that finds none at all names every candidate, as
// it always does). A lockfile that nothing has answered with sends nothing of its own: no status
// for its failed attempts, none for a malformed one (a client writing it as it starts).
boost::asio::awaitable<void> run_lcu_watcher(LcuWatcherConfig config);

// Sends a clientOffline or lockfileUnreadable status unless it equals `last` (a repeat is not
// sent again and counts as delivered).
boost::asio::awaitable<runtime::Delivery> report_status(LcuStatus status,
                                                        std::optional<LcuStatus>& last,
                                                        LcuEvents& events);

// One connection, from opening to its end. Success also when the receiver went away.
// `connected` is set once clientConnected has been sent.
boost::asio::awaitable<std::expected<void, LcuError>> run_lcu_connection(
    const Lockfile& lockfile, LcuEvents& events, const LcuConnectionLimits& limits,
    bool& connected);

}  // namespace qf::lcu
