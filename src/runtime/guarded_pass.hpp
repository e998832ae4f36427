#pragma once
// One pass of a task that runs for the life of the program: a fault met in one pass must not end
// the task for good.
//
//   while (true) {
//       auto next = co_await runtime::guarded_pass(search_once(state));
//       if (!next) { /* the pass threw; it was logged */ }
//   }
//
// An exception that escapes the pass is written as the line a failed task gets ("task failed:
// <what>") and the caller carries on from its next pause or value. A pass that ends because the
// task itself was cancelled passes its exception on, so a cancelled task still ends.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/this_coro.hpp>

#include "runtime/spawn.hpp"

namespace qf::runtime {

// The pass's value, or none when it threw.
template <class T>
boost::asio::awaitable<std::optional<T>> guarded_pass(boost::asio::awaitable<T> pass) {
    static_assert(!std::is_void_v<T>, "a pass answers how the task goes on");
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
