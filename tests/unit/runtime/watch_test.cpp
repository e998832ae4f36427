/*
 * Tests a single-value broadcast channel built by make_watch: one sender publishes values, and
 * each receiver copy reads the latest value and keeps its own record of which version it has seen.
 * Each test body runs as a coroutine on a strand of a four-thread io_context through run_threaded,
 * and spawns helpers on other strands so that wakeups cross threads. The tests check that every
 * send counts as a change, even of an equal value, and that all waiters wake. They also check that
 * dropping the sender ends waits only after unseen versions are reported, that a cancelled wait
 * marks nothing seen, and that readers facing a fast publisher see values that never decrease.
 */
#include "runtime/watch.hpp"

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using qf::runtime::make_watch;
using qf::runtime::WatchReceiver;
using qf::runtime::WatchSender;
using qf::test::await_future;
using qf::test::is_ready;
using qf::test::join_all;
using qf::test::run_threaded;
using qf::test::sleep_for;

TEST(Watch, EveryPublishIsAChangeEvenAnEqualValue) {
    run_threaded([](asio::any_io_executor) -> asio::awaitable<void> {
        auto [tx, rx] = make_watch(false);
        EXPECT_FALSE(rx.has_changed());  // starts as having seen the initial value
        tx.send(false);
        EXPECT_TRUE(rx.has_changed());
        // changed() returns true at once because the send left an unseen version, and it marks
        // that version seen, as the next check shows.
        EXPECT_TRUE(co_await rx.changed());
        EXPECT_FALSE(rx.has_changed());
        EXPECT_FALSE(rx.get());
        tx.send(true);
        tx.send(true);
        // borrow_and_update returns the newest value and marks every version up to it as seen.
        EXPECT_TRUE(rx.borrow_and_update());
        EXPECT_FALSE(rx.has_changed());  // two publishes, one read: both seen
    });
}

TEST(Watch, WaitingReceiversAllWakeOnPublish) {
    run_threaded([](asio::any_io_executor ex) -> asio::awaitable<void> {
        auto [tx, rx] = make_watch(0);
        std::vector<std::future<int>> waiting;
        for (int i = 0; i < 3; ++i)
            waiting.push_back(asio::co_spawn(
                asio::make_strand(ex),
                [](WatchReceiver<int> rx) -> asio::awaitable<int> {
                    // A false from changed() means the sender is gone, so -1 makes a wrong wake
                    // fail the 42 check below.
                    if (!co_await rx.changed()) co_return -1;
                    co_return rx.borrow_and_update();
                }(rx),  // each task has its own copy
                asio::use_future));
        // The pause lets all three tasks reach their suspended changed() wait, so the publish
        // below must wake tasks that are already sleeping.
        co_await sleep_for(10ms);
        for (auto& f : waiting) EXPECT_FALSE(is_ready(f));
        tx.send(42);
        for (auto& f : waiting) EXPECT_EQ(co_await await_future(f), 42);
        // The count of 1 holds only because each task's receiver copy was destroyed when its
        // coroutine finished, leaving the test's own rx.
        EXPECT_EQ(tx.receiver_count(), 1u);
    });
}

// An unseen version is still reported after the publisher is gone; then the wait ends.
TEST(Watch, ChangedEndsWhenThePublisherIsGone) {
    run_threaded([](asio::any_io_executor ex) -> asio::awaitable<void> {
        auto [tx, rx] = make_watch(std::string("a"));
        // Holding the sender in an optional lets reset() drop it partway through the test, which
        // closes the watch.
        std::optional<WatchSender<std::string>> publisher(std::move(tx));
        publisher->send("b");
        auto late = rx;  // a copy keeps the seen version
        publisher.reset();
        EXPECT_TRUE(rx.is_closed());
        // The watch is closed, yet the unseen "b" is still reported before the closed state.
        EXPECT_TRUE(co_await rx.changed());
        EXPECT_EQ(rx.get(), "b");
        // Nothing is left unseen and the sender is gone, so the wait ends with false.
        EXPECT_FALSE(co_await rx.changed());
        EXPECT_TRUE(co_await late.changed());

        auto [tx2, rx2] = make_watch(1);
        std::optional<WatchSender<int>> second(std::move(tx2));
        // rx2 has no unseen version, so this waiter stays suspended until something changes.
        auto waiting = asio::co_spawn(asio::make_strand(ex), rx2.changed(), asio::use_future);
        co_await sleep_for(10ms);
        EXPECT_FALSE(is_ready(waiting));
        second.reset();
        EXPECT_FALSE(co_await await_future(waiting));
    });
}

// The live-game poller's pause: a publish ends a long wait at once.
TEST(Watch, PublishEndsATimedPauseAtOnce) {
    run_threaded([](asio::any_io_executor ex) -> asio::awaitable<void> {
        auto [tx, rx] = make_watch(false);
        // Shared ownership lets the detached task publish after this coroutine has moved on to its
        // race.
        auto publisher = std::make_shared<WatchSender<bool>>(std::move(tx));
        asio::co_spawn(
            asio::make_strand(ex),
            [publisher]() -> asio::awaitable<void> {
                co_await sleep_for(10ms);
                publisher->send(true);
            },
            asio::detached);
        const auto start = std::chrono::steady_clock::now();
        // The || operator completes with a variant holding the first finisher and cancels the
        // other, so index 0 means changed() won.
        auto race = co_await (rx.changed() || sleep_for(30s));
        EXPECT_EQ(race.index(), 0u);
        // Ten seconds is far below the 30-second timer, so passing shows the race did not end by
        // the sleep running out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_TRUE(rx.borrow_and_update());
    });
}

// A wait that loses its race does not mark the change seen, also when the publish and the
// cancellation land in the same turn.
TEST(Watch, CancelledWaitMarksNothingSeen) {
    run_threaded([](asio::any_io_executor) -> asio::awaitable<void> {
        auto strand = co_await asio::this_coro::executor;
        auto [tx, rx] = make_watch(0);
        // Nothing is sent, so the 5 ms sleep wins with index 1, and the abandoned changed() must
        // not consume anything.
        auto race = co_await (rx.changed() || sleep_for(5ms));
        EXPECT_EQ(race.index(), 1u);

        asio::cancellation_signal signal;
        auto promise = std::make_shared<std::promise<bool>>();
        auto outcome = promise->get_future();
        // Spawning on this coroutine's own strand means the waiter cannot resume between the send
        // and the emit below.
        asio::co_spawn(
            strand, rx.changed(),
            asio::bind_cancellation_slot(
                signal.slot(), [promise](std::exception_ptr, bool r) { promise->set_value(r); }));
        co_await sleep_for(5ms);
        tx.send(1);                                      // wakes the waiter...
        signal.emit(asio::cancellation_type::terminal);  // ...which is cancelled before it runs
        EXPECT_FALSE(co_await await_future(outcome));
        // The version published by the send stays unseen after the cancelled wait, so a fresh
        // changed() returns true at once.
        EXPECT_TRUE(rx.has_changed());
        EXPECT_TRUE(co_await rx.changed());
    });
}

// A publisher racing readers on other threads: each reader sees values only grow and ends
// having seen the last one.
constexpr int last = 2000;

TEST(Watch, ReadersFollowAFastPublisher) {
    run_threaded([](asio::any_io_executor ex) -> asio::awaitable<void> {
        auto [tx, rx] = make_watch(0);
        std::vector<asio::awaitable<void>> tasks;
        for (int r = 0; r < 3; ++r)
            tasks.push_back([](WatchReceiver<int> rx) -> asio::awaitable<void> {
                int previous = 0;
                for (;;) {
                    // The loop ends on false, which comes once the publisher coroutine has
                    // finished and destroyed its tx parameter.
                    const bool more = co_await rx.changed();
                    if (!more) break;
                    int now = rx.borrow_and_update();
                    EXPECT_GE(now, previous);
                    previous = now;
                }
                EXPECT_EQ(previous, last);
            }(rx));
        tasks.push_back([](WatchSender<int> tx) -> asio::awaitable<void> {
            for (int i = 1; i <= last; ++i) {
                tx.send(i);
                // Every 100 sends the publisher posts itself back, so reader strands get turns
                // during the stream and not only after all 2000 values.
                if (i % 100 == 0) co_await qf::test::yield();
            }
        }(std::move(tx)));
        // join_all runs each task on a strand of its own and rethrows the first failure.
        co_await join_all(ex, std::move(tasks));
    });
}

}  // namespace
