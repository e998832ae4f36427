/*
 * Tests AsyncMutex, a lock that coroutines co_await, through lock, try_lock, is_locked and the
 * Guard it hands out. Each case runs inside run_threaded. The cases check first-come ordering and
 * mutual exclusion while the holder suspends. They also check cancellation: a waiter that times
 * out or is cancelled must never keep the lock, and a lock handed over in the same turn as a
 * cancellation must still reach the next waiter.
 */
#include "runtime/async_mutex.hpp"

#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using qf::runtime::AsyncMutex;
using qf::test::await_future;
using qf::test::is_ready;
using qf::test::join_all;
using qf::test::run_threaded;
using qf::test::sleep_for;

TEST(AsyncMutex, WaitersGetTheLockInArrivalOrder) {
    auto order = run_threaded([](asio::any_io_executor) -> asio::awaitable<std::vector<int>> {
        AsyncMutex mutex;
        std::mutex order_mutex;
        std::vector<int> order;
        // Taken first so every waiter spawned below has to queue.
        auto held = co_await mutex.lock();
        // The waiters share this coroutine's strand, so they start (and queue up) in spawn order
        // as soon as this coroutine suspends.
        auto strand = co_await asio::this_coro::executor;
        std::vector<std::future<void>> waiters;
        for (int i = 0; i < 5; ++i) {
            waiters.push_back(asio::co_spawn(
                strand,
                [](AsyncMutex& mutex, std::mutex& order_mutex, std::vector<int>& order,
                   int i) -> asio::awaitable<void> {
                    auto guard = co_await mutex.lock();
                    {
                        // order is guarded by a std::mutex too, so the vector stays intact even if
                        // the async lock failed to exclude.
                        std::lock_guard lock(order_mutex);
                        order.push_back(i);
                    }
                    co_await sleep_for(1ms);  // held across a suspension
                }(mutex, order_mutex, order, i),
                asio::use_future));
        }
        // Gives all five waiters time to start and park on the lock before it is released.
        co_await sleep_for(5ms);
        EXPECT_FALSE(mutex.try_lock());
        // Releasing hands the lock to waiter 0. Each waiter keeps it across its 1 ms sleep before
        // its guard passes it on, so the recorded order is the queue order.
        held.unlock();
        for (auto& w : waiters) co_await await_future(w);
        EXPECT_FALSE(mutex.is_locked());
        co_return order;
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Tasks on several threads update plain data under the lock, suspending inside it.
TEST(AsyncMutex, ExcludesAcrossThreadsAndSuspensions) {
    // 8 tasks of 150 rounds should give 1200. Without exclusion, two tasks could read the same
    // counter across the yield, and one increment would be lost. inside catches any overlap
    // directly.
    constexpr int tasks_count = 8, rounds = 150;
    auto total = run_threaded([](asio::any_io_executor ex) -> asio::awaitable<int> {
        AsyncMutex mutex;
        int counter = 0;
        bool inside = false;
        std::vector<asio::awaitable<void>> tasks;
        for (int t = 0; t < tasks_count; ++t)
            tasks.push_back(
                [](AsyncMutex& mutex, int& counter, bool& inside) -> asio::awaitable<void> {
                    for (int i = 0; i < rounds; ++i) {
                        auto guard = co_await mutex.lock();
                        EXPECT_FALSE(inside);
                        inside = true;
                        const int before = counter;
                        // Suspending while holding the lock lets other tasks run and try to enter.
                        co_await qf::test::yield();
                        counter = before + 1;
                        inside = false;
                    }
                }(mutex, counter, inside));
        co_await join_all(ex, std::move(tasks));
        co_return counter;
    });
    EXPECT_EQ(total, tasks_count * rounds);
}

TEST(AsyncMutex, CancelledWaiterNeverHoldsTheLock) {
    run_threaded([](asio::any_io_executor ex) -> asio::awaitable<void> {
        auto strand = co_await asio::this_coro::executor;
        AsyncMutex mutex;
        {
            auto held = co_await mutex.lock();
            // The lock is held, so the 5 ms timer wins; the awaitable operator then cancels the
            // pending lock call.
            auto race = co_await (mutex.lock() || sleep_for(5ms));
            EXPECT_EQ(race.index(), 1u);
        }
        EXPECT_FALSE(mutex.is_locked());  // the timed-out waiter did not take it on release
        auto again = mutex.try_lock();
        EXPECT_TRUE(again);
        again.unlock();

        // Cancelled through a slot while parked: it fails with operation_aborted, the queue
        // behind it still gets the lock.
        auto held = co_await mutex.lock();
        // A cancellation slot bound to the spawned lock lets the test cancel that waiter while it
        // is parked in the queue.
        asio::cancellation_signal signal;
        auto promise = std::make_shared<std::promise<bool>>();
        auto outcome = promise->get_future();
        asio::co_spawn(strand, mutex.lock(),
                       asio::bind_cancellation_slot(
                           signal.slot(), [promise](std::exception_ptr e, AsyncMutex::Guard guard) {
                               // True only if the waiter finished without an exception and owns
                               // the lock; the test expects false.
                               promise->set_value(!e && guard.owns_lock());
                           }));
        // Spawned on its own strand and queued behind the waiter that gets cancelled.
        auto next = asio::co_spawn(
            asio::make_strand(ex),
            [](AsyncMutex& mutex) -> asio::awaitable<bool> {
                auto guard = co_await mutex.lock();
                co_return guard.owns_lock();
            }(mutex),
            asio::use_future);
        co_await sleep_for(5ms);
        signal.emit(asio::cancellation_type::terminal);
        EXPECT_FALSE(co_await await_future(outcome));
        // Cancelling the first waiter must not hand the still-held lock to the next one.
        EXPECT_FALSE(is_ready(next));
        held.unlock();
        EXPECT_TRUE(co_await await_future(next));
        EXPECT_FALSE(mutex.is_locked());
    });
}

// The lock handed to a waiter whose cancellation arrives in the same turn is not lost: the
// waiter's guard (received or dropped) passes it on.
TEST(AsyncMutex, HandOverRacingCancellationPassesTheLockOn) {
    run_threaded([](asio::any_io_executor ex) -> asio::awaitable<void> {
        auto strand = co_await asio::this_coro::executor;
        AsyncMutex mutex;
        auto held = co_await mutex.lock();
        asio::cancellation_signal signal;
        auto promise = std::make_shared<std::promise<void>>();
        auto outcome = promise->get_future();
        // The handler ignores both arguments; the Guard is destroyed with them, which is how a
        // lock it received gets released.
        asio::co_spawn(strand, mutex.lock(),
                       asio::bind_cancellation_slot(
                           signal.slot(), [promise](std::exception_ptr, AsyncMutex::Guard) {
                               promise->set_value();
                           }));
        // Lets the first waiter park before the second queues behind it.
        co_await sleep_for(5ms);
        auto next = asio::co_spawn(
            asio::make_strand(ex),
            [](AsyncMutex& mutex) -> asio::awaitable<void> {
                auto guard = co_await mutex.lock();
            }(mutex),
            asio::use_future);
        co_await sleep_for(5ms);
        held.unlock();                                   // handed to the first waiter...
        signal.emit(asio::cancellation_type::terminal);  // ...cancelled in the same turn
        // Waiting for next shows the lock moved on; a lost hand-over would leave next waiting
        // forever.
        co_await await_future(outcome);
        co_await await_future(next);
        EXPECT_FALSE(mutex.is_locked());
    });
}

}  // namespace
