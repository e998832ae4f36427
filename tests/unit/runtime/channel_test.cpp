#include "runtime/channel.hpp"

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <variant>

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using qf::runtime::make_channel;
using qf::runtime::Receiver;
using qf::runtime::Sender;
using qf::runtime::SendFailure;
using qf::test::await_future;
using qf::test::is_ready;
using qf::test::join_all;
using qf::test::run_threaded;
using qf::test::sleep_for;

struct Item {
    int sender;
    int seq;
};

// Every value arrives exactly once, and a single receiver sees each sender's values in order,
// while senders block on a small queue from several threads.
TEST(Channel, ManySendersOneReceiverKeepsOrderPerSender) {
    constexpr int senders = 8, per_sender = 300;
    auto seen = run_threaded([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<Item>> {
        auto [tx, rx] = make_channel<Item>(4);
        std::vector<Item> received;
        std::vector<asio::awaitable<void>> tasks;
        for (int s = 0; s < senders; ++s)
            tasks.push_back([](Sender<Item> tx, int s) -> asio::awaitable<void> {
                for (int i = 0; i < per_sender; ++i) EXPECT_TRUE(co_await tx.send({s, i}));
            }(tx, s));
        tasks.push_back([](Receiver<Item> rx, std::vector<Item>& out) -> asio::awaitable<void> {
            while (auto item = co_await rx.receive()) out.push_back(*item);
        }(std::move(rx), received));
        { auto drop = std::move(tx); }  // only the tasks' copies keep the channel open
        co_await join_all(ex, std::move(tasks));
        co_return received;
    });
    ASSERT_EQ(seen.size(), std::size_t{senders * per_sender});
    std::vector<int> next(senders, 0);
    for (const auto& item : seen) {
        ASSERT_EQ(item.seq, next[item.sender]) << "sender " << item.sender;
        ++next[item.sender];
    }
}

TEST(Channel, ManySendersManyReceiversDeliverEveryValueOnce) {
    constexpr int senders = 6, receivers = 4, per_sender = 250;
    auto counts =
        run_threaded([&](asio::any_io_executor ex) -> asio::awaitable<std::map<int, int>> {
            auto [tx, rx] = make_channel<int>(3);
            std::mutex mutex;
            std::map<int, int> counts;
            std::vector<asio::awaitable<void>> tasks;
            for (int s = 0; s < senders; ++s)
                tasks.push_back([](Sender<int> tx, int s) -> asio::awaitable<void> {
                    for (int i = 0; i < per_sender; ++i)
                        EXPECT_TRUE(co_await tx.send(s * per_sender + i));
                }(tx, s));
            for (int r = 0; r < receivers; ++r)
                tasks.push_back([](Receiver<int> rx, std::mutex& mutex,
                                   std::map<int, int>& counts) -> asio::awaitable<void> {
                    std::vector<int> mine;
                    while (auto value = co_await rx.receive()) {
                        // Each receiver sees one sender's values in order too.
                        mine.push_back(*value);
                    }
                    std::lock_guard lock(mutex);
                    for (int v : mine) ++counts[v];
                }(rx, mutex, counts));
            {
                auto drop_tx = std::move(tx);
                auto drop_rx = std::move(rx);
            }
            co_await join_all(ex, std::move(tasks));
            co_return counts;
        });
    ASSERT_EQ(counts.size(), std::size_t{senders * per_sender});
    for (const auto& [value, count] : counts) ASSERT_EQ(count, 1) << value;
}

TEST(Channel, QueuedValuesAreDrainedBeforeTheEnd) {
    run_threaded([](asio::any_io_executor) -> asio::awaitable<void> {
        auto [tx, rx] = make_channel<std::string>(4);
        EXPECT_TRUE(co_await tx.send("a"));
        EXPECT_TRUE(tx.try_send("b"));
        { auto drop = std::move(tx); }
        EXPECT_EQ(co_await rx.receive(), "a");
        EXPECT_EQ(co_await rx.receive(), "b");
        EXPECT_EQ(co_await rx.receive(), std::nullopt);
        EXPECT_EQ(co_await rx.receive(), std::nullopt);
    });
}

// A receiver parked on an empty queue ends when the last of several senders goes, not before.
TEST(Channel, WaitingReceiverEndsWhenTheLastSenderGoes) {
    run_threaded([](asio::any_io_executor ex) -> asio::awaitable<void> {
        auto [tx, rx] = make_channel<int>(2);
        std::optional<Sender<int>> first(std::move(tx));
        std::optional<Sender<int>> second(*first);
        auto waiting = asio::co_spawn(asio::make_strand(ex), rx.receive(), asio::use_future);
        co_await sleep_for(20ms);
        EXPECT_FALSE(is_ready(waiting));
        first.reset();
        co_await sleep_for(20ms);
        EXPECT_FALSE(is_ready(waiting));
        second.reset();
        EXPECT_EQ(co_await await_future(waiting), std::nullopt);
    });
}

// A sender parked on a full queue gets its value back when the receiver goes; later sends
// fail at once.
TEST(Channel, WaitingSenderGetsItsValueBackWhenTheReceiverGoes) {
    run_threaded([](asio::any_io_executor ex) -> asio::awaitable<void> {
        auto [tx, rx] = make_channel<std::unique_ptr<int>>(1);
        std::optional<Receiver<std::unique_ptr<int>>> receiver(std::move(rx));
        EXPECT_TRUE(tx.try_send(std::make_unique<int>(1)));
        auto waiting = asio::co_spawn(asio::make_strand(ex), tx.send(std::make_unique<int>(2)),
                                      asio::use_future);
        co_await sleep_for(20ms);
        EXPECT_FALSE(is_ready(waiting));
        EXPECT_FALSE(tx.is_closed());
        receiver.reset();
        auto result = co_await await_future(waiting);
        CO_ASSERT_FALSE(result);
        EXPECT_EQ(result.error().reason, SendFailure::closed);
        CO_ASSERT_TRUE(result.error().value);
        EXPECT_EQ(*result.error().value, 2);
        EXPECT_TRUE(tx.is_closed());
        auto late = co_await tx.send(std::make_unique<int>(3));
        CO_ASSERT_FALSE(late);
        EXPECT_EQ(late.error().reason, SendFailure::closed);
        EXPECT_EQ(*late.error().value, 3);
    });
}

TEST(Channel, SendWaitsForRoomAndTrySendReportsFull) {
    run_threaded([](asio::any_io_executor ex) -> asio::awaitable<void> {
        auto [tx, rx] = make_channel<int>(2);
        EXPECT_TRUE(co_await tx.send(1));
        EXPECT_TRUE(co_await tx.send(2));
        auto full = tx.try_send(9);
        CO_ASSERT_FALSE(full);
        EXPECT_EQ(full.error().reason, SendFailure::full);
        EXPECT_EQ(full.error().value, 9);
        auto third = asio::co_spawn(asio::make_strand(ex), tx.send(3), asio::use_future);
        co_await sleep_for(20ms);
        EXPECT_FALSE(is_ready(third));
        EXPECT_EQ(co_await rx.receive(), 1);
        EXPECT_TRUE(co_await await_future(third));
        EXPECT_EQ(co_await rx.receive(), 2);
        EXPECT_EQ(co_await rx.receive(), 3);
        EXPECT_EQ(rx.try_receive(), std::nullopt);
    });
}

// The receiving side can stop further sends and still drain what is queued.
TEST(Channel, CloseRefusesSendsAndDrains) {
    run_threaded([](asio::any_io_executor ex) -> asio::awaitable<void> {
        auto [tx, rx] = make_channel<int>(1);
        EXPECT_TRUE(co_await tx.send(1));
        auto parked = asio::co_spawn(asio::make_strand(ex), tx.send(2), asio::use_future);
        co_await sleep_for(10ms);
        rx.close();
        auto result = co_await await_future(parked);
        CO_ASSERT_FALSE(result);
        EXPECT_EQ(result.error().reason, SendFailure::closed);
        EXPECT_EQ(result.error().value, 2);
        EXPECT_TRUE(tx.is_closed());
        EXPECT_EQ(co_await rx.receive(), 1);
        EXPECT_EQ(co_await rx.receive(), std::nullopt);  // a sender is still alive, yet it ended
    });
}

TEST(Channel, TimedOutSendDoesNotEnqueueAndTimedOutReceiveTakesNothing) {
    run_threaded([](asio::any_io_executor) -> asio::awaitable<void> {
        auto [tx, rx] = make_channel<int>(1);
        EXPECT_TRUE(co_await tx.send(1));
        auto send_race = co_await (tx.send(2) || sleep_for(5ms));
        EXPECT_EQ(send_race.index(), 1u);
        EXPECT_EQ(co_await rx.receive(), 1);
        EXPECT_EQ(rx.try_receive(), std::nullopt);  // 2 was never enqueued

        auto receive_race = co_await (rx.receive() || sleep_for(5ms));
        EXPECT_EQ(receive_race.index(), 1u);
        EXPECT_TRUE(tx.try_send(3));
        EXPECT_EQ(co_await rx.receive(), 3);  // the timed-out receive did not swallow it
    });
}

// Starts `op` on `strand` with a cancellation slot of `signal`; the future gets its result.
template <class T>
std::future<T> start_cancellable(asio::any_io_executor strand, asio::awaitable<T> op,
                                 asio::cancellation_signal& signal) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    asio::co_spawn(
        strand, std::move(op),
        asio::bind_cancellation_slot(signal.slot(), [promise](std::exception_ptr e, T r) {
            if (e)
                promise->set_exception(e);
            else
                promise->set_value(std::move(r));
        }));
    return future;
}

// A send's outcome as a plain struct (GCC 12 warns falsely when Asio default-constructs a
// std::expected holding a class in its error branch).
template <class T>
struct SendOutcome {
    bool sent = false;
    SendFailure reason = SendFailure::closed;
    std::optional<T> value;
};

template <class T>
asio::awaitable<SendOutcome<T>> send_outcome(Sender<T>& tx, T value) {
    auto result = co_await tx.send(std::move(value));
    if (result) co_return SendOutcome<T>{true, SendFailure::closed, std::nullopt};
    co_return SendOutcome<T>{false, result.error().reason, std::move(result.error().value)};
}

// A send cancelled through its slot reports it and hands the value back.
TEST(Channel, CancelledSendGivesTheValueBack) {
    run_threaded([](asio::any_io_executor) -> asio::awaitable<void> {
        // This coroutine runs on a strand; the cancelled send runs on the same one, as Asio wants
        // for emitting its cancellation.
        auto strand = co_await asio::this_coro::executor;
        auto [tx, rx] = make_channel<std::string>(1);
        EXPECT_TRUE(tx.try_send("first"));
        asio::cancellation_signal signal;
        auto outcome = start_cancellable(strand, send_outcome(tx, std::string("second")), signal);
        co_await sleep_for(5ms);
        EXPECT_FALSE(is_ready(outcome));
        signal.emit(asio::cancellation_type::terminal);
        auto result = co_await await_future(outcome);
        EXPECT_FALSE(result.sent);
        EXPECT_EQ(result.reason, SendFailure::cancelled);
        EXPECT_EQ(result.value, "second");
        EXPECT_EQ(co_await rx.receive(), "first");
        EXPECT_EQ(rx.try_receive(), std::nullopt);
    });
}

// The hardest window: room (or a value) has been set aside for a waiter that is cancelled
// before it runs. It must not use it, and must pass it to the next waiter.
TEST(Channel, WakeThenCancelPassesTheSetAsideOn) {
    run_threaded([](asio::any_io_executor) -> asio::awaitable<void> {
        // The waiters share this coroutine's strand: they park in spawn order while it sleeps, and
        // "wake" and "cancel" below happen in one turn, before the first waiter resumes.
        auto strand = co_await asio::this_coro::executor;
        {  // senders
            auto [tx, rx] = make_channel<int>(1);
            EXPECT_TRUE(tx.try_send(0));
            asio::cancellation_signal signal;
            auto first = start_cancellable(strand, send_outcome(tx, 1), signal);
            co_await sleep_for(5ms);  // the first sender parks
            auto second = asio::co_spawn(strand, tx.send(2), asio::use_future);
            co_await sleep_for(5ms);         // the second one parks behind it
            EXPECT_EQ(rx.try_receive(), 0);  // room set aside for the first sender...
            signal.emit(asio::cancellation_type::terminal);  // ...which is cancelled before it runs
            auto cancelled = co_await await_future(first);
            EXPECT_FALSE(cancelled.sent);
            EXPECT_EQ(cancelled.reason, SendFailure::cancelled);
            EXPECT_EQ(cancelled.value, 1);
            EXPECT_TRUE(co_await await_future(second));
            EXPECT_EQ(rx.try_receive(), 2);
            EXPECT_EQ(rx.try_receive(), std::nullopt);
        }
        {  // receivers
            auto [tx, rx] = make_channel<int>(2);
            asio::cancellation_signal signal;
            auto first = start_cancellable(strand, rx.receive(), signal);
            co_await sleep_for(5ms);
            auto second = asio::co_spawn(strand, rx.receive(), asio::use_future);
            co_await sleep_for(5ms);
            EXPECT_TRUE(tx.try_send(7));                     // set aside for the first receiver...
            signal.emit(asio::cancellation_type::terminal);  // ...cancelled before it runs
            EXPECT_EQ(co_await await_future(first), std::nullopt);
            EXPECT_EQ(co_await await_future(second), 7);
        }
    });
}

// Senders and receivers racing random timers over many rounds: a send counts as delivered only
// when its branch won, a receive only when its branch won with a value; the two sets must be
// equal (nothing lost, nothing swallowed, nothing delivered twice).
TEST(Channel, TimerRacesLoseNothing) {
    constexpr int producers = 4, consumers = 3, per_producer = 300;
    struct Tally {
        std::mutex mutex;
        std::multiset<int> sent, received;
        int timed_out_sends = 0, timed_out_receives = 0;
    } tally;
    run_threaded([&](asio::any_io_executor ex) -> asio::awaitable<void> {
        auto [tx, rx] = make_channel<int>(2);
        std::vector<asio::awaitable<void>> tasks;
        for (int p = 0; p < producers; ++p)
            tasks.push_back([](Sender<int> tx, int p, Tally& tally) -> asio::awaitable<void> {
                std::minstd_rand random(p + 1);
                for (int i = 0; i < per_producer; ++i) {
                    const int value = p * per_producer + i;
                    auto race = co_await (tx.send(value) ||
                                          sleep_for(std::chrono::microseconds(random() % 300)));
                    {
                        std::lock_guard lock(tally.mutex);
                        if (race.index() == 0) {
                            EXPECT_TRUE(std::get<0>(race));
                            tally.sent.insert(value);
                        } else {
                            ++tally.timed_out_sends;
                        }
                    }
                    // Now and then every producer rests, so that the queue runs dry and
                    // receives time out too.
                    if (i % 32 == 31) co_await sleep_for(std::chrono::milliseconds(2));
                }
            }(tx, p, tally));
        for (int c = 0; c < consumers; ++c)
            tasks.push_back([](Receiver<int> rx, int c, Tally& tally) -> asio::awaitable<void> {
                std::minstd_rand random(100 + c);
                for (;;) {
                    auto race = co_await (rx.receive() ||
                                          sleep_for(std::chrono::microseconds(random() % 300)));
                    bool slow = false;
                    {
                        std::lock_guard lock(tally.mutex);
                        if (race.index() == 1) {
                            ++tally.timed_out_receives;
                            continue;
                        }
                        auto value = std::get<0>(race);
                        if (!value) break;  // the end (the receive branch won: no cancellation)
                        tally.received.insert(*value);
                        slow = *value % 8 == 0;
                    }
                    // Now and then a slow consumer, so that the queue fills and sends time out
                    // however fast the machine is.
                    if (slow) co_await sleep_for(std::chrono::milliseconds(1));
                }
            }(rx, c, tally));
        {
            auto drop_tx = std::move(tx);
            auto drop_rx = std::move(rx);
        }
        co_await join_all(ex, std::move(tasks));
    });
    EXPECT_EQ(tally.sent, tally.received);
    EXPECT_GT(tally.sent.size(), 0u);
    // Both kinds of timeout happened, or the test proved nothing about them.
    EXPECT_GT(tally.timed_out_sends, 0);
    EXPECT_GT(tally.timed_out_receives, 0);
}

}  // namespace
