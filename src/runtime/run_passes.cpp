/*
 * Awaits one pass and returns its answer; if the pass throws, the exception is logged and an empty
 * result returned, unless the coroutine was cancelled, in which case the exception propagates.
 */
#include "runtime/run_passes.hpp"

#include <exception>
#include <utility>

#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/this_coro.hpp>

#include "runtime/spawn.hpp"

namespace qf::runtime {

boost::asio::awaitable<std::optional<Next>> guarded_pass(boost::asio::awaitable<Next> pass) {
    // Held outside the handler because co_await is not allowed inside a catch block, and the
    // cancellation check below must await.
    std::exception_ptr failure;
    try {
        co_return co_await std::move(pass);
    } catch (...) {
        failure = std::current_exception();
    }
    const auto state = co_await boost::asio::this_coro::cancellation_state;
    if (state.cancelled() != boost::asio::cancellation_type::none) std::rethrow_exception(failure);
    report_task_failure(failure);
    co_return std::nullopt;
}

}  // namespace qf::runtime
