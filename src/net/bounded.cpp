/*
 * Races an operation against a deadline timer in a parallel group that waits for whichever
 * finishes first, then cancels the other and waits for it too. The two coroutines share a Race
 * record. The operation marks it finished. The watchdog, once its timer ends, reads that mark to
 * decide whether it has anything left to do. Only the watchdog writes the ending, so it stays
 * Finished unless the timer expires or is cancelled before the operation completes.
 */
#include "net/bounded.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <memory>

namespace qf::net::detail {

namespace asio = boost::asio;

namespace {

struct Race {
    bool finished = false;
    Ending ending = Ending::Finished;
};

asio::awaitable<void> body(asio::awaitable<void> op, std::shared_ptr<Race> race) {
    // A cancelled operation reports its error as a value; nothing here should throw for it.
    co_await asio::this_coro::throw_if_cancelled(false);
    co_await std::move(op);
    race->finished = true;
}

asio::awaitable<void> watchdog(std::chrono::steady_clock::time_point deadline,
                               std::shared_ptr<Race> race, std::function<void()> abort) {
    co_await asio::this_coro::throw_if_cancelled(false);
    asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // A timer cancelled because the operation already won the race ends here, leaving the ending
    // Finished.
    if (race->finished) co_return;
    // An error here is the caller's cancellation reaching the timer, while a clean expiry means
    // the deadline passed.
    race->ending = ec ? Ending::Cancelled : Ending::TimedOut;
    abort();
}

}  // namespace

asio::awaitable<Ending> run_bounded(std::chrono::steady_clock::time_point deadline,
                                    asio::awaitable<void> op, std::function<void()> abort) {
    auto executor = co_await asio::this_coro::executor;
    auto race = std::make_shared<Race>();
    auto [order, op_error, dog_error] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(executor, body(std::move(op), race), asio::deferred),
            asio::co_spawn(executor, watchdog(deadline, race, std::move(abort)), asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    (void)order;
    // An exception from the operation is rethrown first, so it wins over one from the watchdog.
    if (op_error) std::rethrow_exception(op_error);
    if (dog_error) std::rethrow_exception(dog_error);
    co_return race->ending;
}

}  // namespace qf::net::detail
