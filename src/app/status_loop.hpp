#pragma once
// The champion-select loop: every League client status becomes the newest held status and an
// "lcu:status" event.

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "commands/states.hpp"
#include "runtime/channel.hpp"
#include "shell/app_handle.hpp"

namespace qf {

struct StatusLoopConfig {
    shell::AppHandle app;
    runtime::Receiver<lcu::LcuStatus> events;
    std::shared_ptr<LatestStatus> latest;
};

// Runs until the League client watcher is gone and its queue is drained.
boost::asio::awaitable<void> run_status_loop(StatusLoopConfig config);

}  // namespace qf
