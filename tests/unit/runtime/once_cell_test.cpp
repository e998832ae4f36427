/*
 * Tests OnceCell: concurrent first callers share one fill, a fill that returns an error or throws
 * leaves the cell empty for the next caller, and a caller that gives up waiting leaves a running
 * fill alone. Each test runs as a coroutine under run_threaded and spawns callers onto strands
 * with futures, ordering them with short sleeps so later callers arrive while a fill is still
 * running. Counters that each fill function increments show how many fills actually ran.
 */
#include "runtime/once_cell.hpp"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using qf::runtime::OnceCell;
using qf::test::await_future;
using qf::test::join_all;
using qf::test::run_threaded;
using qf::test::sleep_for;

using Fill = asio::awaitable<std::expected<std::string, std::string>>;

// Eight callers on separate strands all arrive during the 10ms fill; one fill run and a single
// shared pointer equal to cell.get() show that they all got the same stored object.
TEST(OnceCell, ConcurrentFirstCallersShareOneFill) {
    run_threaded([](asio::any_io_executor ex) -> asio::awaitable<void> {
        OnceCell<std::string> cell;
        EXPECT_EQ(cell.get(), nullptr);
        std::atomic<int> fills = 0;
        std::vector<std::future<const std::string*>> callers;
        for (int i = 0; i < 8; ++i)
            callers.push_back(asio::co_spawn(
                asio::make_strand(ex),
                [](OnceCell<std::string>& cell,
                   std::atomic<int>& fills) -> asio::awaitable<const std::string*> {
                    // The fill is counted before its sleep, so any second fill would show even if
                    // its result were discarded.
                    auto value = co_await cell.get_or_try_init([&]() -> Fill {
                        ++fills;
                        co_await sleep_for(10ms);
                        co_return std::string("catalog");
                    });
                    // A failed fill maps to nullptr, which would add a second entry to seen or
                    // fail to match cell.get().
                    co_return value ? *value : nullptr;
                }(cell, fills),
                asio::use_future));
        std::set<const std::string*> seen;
        for (auto& caller : callers) seen.insert(co_await await_future(caller));
        EXPECT_EQ(fills, 1);
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.count(cell.get()), 1u);
        EXPECT_EQ(*cell.get(), "catalog");
    });
}

// The failing fill's error reaches its own caller only; a waiting caller fills it next.
TEST(OnceCell, FailedFillLeavesItEmptyForTheNextCaller) {
    run_threaded([](asio::any_io_executor ex) -> asio::awaitable<void> {
        OnceCell<std::string> cell;
        std::atomic<int> fills = 0;
        // The first fill run returns the error "offline" and the second returns "filled on try 2";
        // attempt comes from the shared counter, not from which caller runs it.
        auto fill = [&]() -> Fill {
            const int attempt = ++fills;
            co_await sleep_for(5ms);
            if (attempt == 1) co_return std::unexpected(std::string("offline"));
            co_return std::string("filled on try ") + std::to_string(attempt);
        };
        std::vector<std::future<std::expected<const std::string*, std::string>>> callers;
        for (int i = 0; i < 5; ++i) {
            callers.push_back(asio::co_spawn(asio::make_strand(ex), cell.get_or_try_init(fill),
                                             asio::use_future));
            // The 1ms pause lets caller 0 start the failing fill before the other four arrive and
            // wait; one waiter then runs fill 2 and the rest share it: 1 error, 4 values, 2 fills.
            if (i == 0) co_await sleep_for(1ms);  // the first caller runs the failing fill
        }
        int errors = 0, values = 0;
        for (auto& caller : callers) {
            auto result = co_await await_future(caller);
            if (!result) {
                ++errors;
                EXPECT_EQ(result.error(), "offline");
            } else {
                ++values;
                EXPECT_EQ(**result, "filled on try 2");
            }
        }
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(values, 4);
        EXPECT_EQ(fills, 2);

        // Filled for good: later callers never run their function.
        auto later = co_await cell.get_or_try_init([&]() -> Fill {
            ++fills;
            co_return std::string("x");
        });
        EXPECT_TRUE(later);
        EXPECT_EQ(fills, 2);
    });
}

TEST(OnceCell, ThrowingFillLeavesItEmpty) {
    run_threaded([](asio::any_io_executor) -> asio::awaitable<void> {
        OnceCell<int> cell;
        using IntFill = asio::awaitable<std::expected<int, std::string>>;
        bool threw = false;
        try {
            // The exception leaves the fill before co_return and propagates out of get_or_try_init
            // to this caller.
            co_await cell.get_or_try_init([]() -> IntFill {
                throw std::runtime_error("broken");
                co_return 0;
            });
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_TRUE(threw);
        EXPECT_EQ(cell.get(), nullptr);
        auto value = co_await cell.get_or_try_init([]() -> IntFill { co_return 7; });
        EXPECT_TRUE(value && **value == 7);
        // get_or_init finds 7 already stored, so its function, which would give 8, is never used.
        EXPECT_EQ(*co_await cell.get_or_init([]() -> asio::awaitable<int> { co_return 8; }), 7);
    });
}

// A caller that gives up waiting leaves the running fill alone.
TEST(OnceCell, TimedOutWaiterDoesNotDisturbTheFill) {
    run_threaded([](asio::any_io_executor) -> asio::awaitable<void> {
        OnceCell<int> cell;
        using IntFill = asio::awaitable<std::expected<int, std::string>>;
        // On this coroutine's strand the filler starts before the sleep below ends, and its fill
        // lasts until the gate opens, however slowly the machine runs.
        auto strand = co_await asio::this_coro::executor;
        // With an expiry of time_point::max, the timer never fires on its own; only gate.cancel()
        // ends the fill, and as_tuple turns the abort into a value so the fill still returns 5.
        asio::steady_timer gate(strand, asio::steady_timer::time_point::max());
        auto filler = asio::co_spawn(strand, cell.get_or_try_init([&gate]() -> IntFill {
            co_await gate.async_wait(asio::as_tuple(asio::use_awaitable));
            co_return 5;
        }),
                                     asio::use_future);
        // 2ms lets the filler start its fill on this strand before the racing caller arrives.
        co_await sleep_for(2ms);
        auto race =
            co_await (cell.get_or_try_init([]() -> IntFill { co_return -1; }) || sleep_for(5ms));
        EXPECT_EQ(race.index(), 1u);
        gate.cancel();
        auto filled = co_await await_future(filler);
        EXPECT_TRUE(filled && **filled == 5);
        EXPECT_EQ(*cell.get(), 5);
    });
}

}  // namespace
