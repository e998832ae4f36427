#pragma once
// The passes of a task that runs for the life of the program: a fault met in one pass must not
// end the task for good.
//
//   co_await runtime::run_passes([&] { return search_once(config, state); },
//                                [&] { return rest(config, config.retry_pause); });
//
// An exception that escapes a pass, or what follows a failed pass, is written as the line a
// failed task gets ("task failed: <what>") and the task carries on. A pass that ends because the
// task itself was cancelled passes its exception on, so a cancelled task still ends.

#include <optional>

#include <boost/asio/awaitable.hpp>

#include "runtime/next.hpp"

namespace qf::runtime {

// The pass's answer, or none when it threw.
boost::asio::awaitable<std::optional<Next>> guarded_pass(boost::asio::awaitable<Next> pass);

// Runs `pass()` until it answers stop. After a pass that threw, `after_failure()` runs first and
// says whether the task goes on (a pause, say, or undoing what the pass left half done); it is
// guarded as the pass is, and the task goes on when it throws. Both make an awaitable<Next>.
template <class Pass, class AfterFailure>
boost::asio::awaitable<void> run_passes(Pass pass, AfterFailure after_failure) {
    while (true) {
        const auto next = co_await guarded_pass(pass());
        if (next == Next::stop) co_return;
        if (!next && co_await guarded_pass(after_failure()) == Next::stop) co_return;
    }
}

}  // namespace qf::runtime
