#pragma once
// The champion-select loop: every League client status becomes the newest held status, an
// "lcu:status" event and a presence value for the live game watcher; a locked champion is looked
// up ("live:build"), and once the locked champion and both teams are known the advice rules
// speak ("lcu:suggestions").

#include <cstdint>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "app/event_payloads.hpp"
#include "app/last_lookup.hpp"
#include "commands/states.hpp"
#include "lcu/status.hpp"
#include "recommend/tag_store.hpp"
#include "runtime/channel.hpp"
#include "runtime/watch.hpp"
#include "shell/app_handle.hpp"

namespace qf {

struct StatusLoopConfig {
    shell::AppHandle app;
    runtime::Receiver<lcu::LcuStatus> events;
    std::shared_ptr<LatestStatus> latest;
    // False for clientOffline, true for every other status; its only sender.
    runtime::WatchSender<bool> client_present;
    std::shared_ptr<LastLookup> last_lookup;
    std::shared_ptr<BuildService> service;
};

// The advice for the locked champion against the composition: threat from the tagged enemies,
// gaps from the tagged allies (ids 0 and unknown ids are skipped). None when the locked
// champion has no tags.
std::optional<LcuSuggestions> champion_select_advice(const recommend::TagStore& store,
                                                     std::uint32_t locked_champion,
                                                     const lcu::LcuStatus::CompChanged& teams);

// Runs until the League client watcher is gone and its queue is drained, or the tag files do
// not load; then releases every handle, which closes `client_present`. A status whose handling
// throws is logged as a task failure and the recorded lookup forgotten; a lock whose build was
// not sent yet gets it with the error of a lookup that ended without an answer. Then the loop
// takes the next status.
boost::asio::awaitable<void> run_status_loop(StatusLoopConfig config);

}  // namespace qf
