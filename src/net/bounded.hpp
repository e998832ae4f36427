#pragma once
// Internal: running a network operation against a deadline and the caller's cancellation.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>

namespace qf::net::detail {

enum class Ending { Finished, TimedOut, Cancelled };

// Runs `op` on the calling coroutine's executor (a strand) until it finishes, `deadline` passes
// or the caller cancels. In the last two cases `abort` is called, on the same executor, so that
// the operation ends promptly whatever it waits for (it closes the socket, and marks a connection
// still looking its host up as given up, since no socket exists yet), and `op` is cancelled;
// then `op` is still awaited to its end, so everything it refers to may live on the caller's
// frame.
boost::asio::awaitable<Ending> run_bounded(std::chrono::steady_clock::time_point deadline,
                                           boost::asio::awaitable<void> op,
                                           std::function<void()> abort);

}  // namespace qf::net::detail
