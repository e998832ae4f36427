#include "runtime/runtime.hpp"

#include <atomic>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/steady_timer.hpp>

#include "runtime/async_mutex.hpp"
#include "runtime/channel.hpp"
#include "runtime/once_cell.hpp"
#include "runtime/run_passes.hpp"
#include "runtime/spawn.hpp"
#include "runtime/watch.hpp"
#include "support.hpp"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using qf::runtime::Next;
using qf::runtime::run_blocking;
using qf::runtime::Runtime;
using qf::test::run_threaded;

// Sends stderr into a pipe for the life of the object.
class CapturedStderr {
public:
    CapturedStderr() {
        EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(fds_[1], STDERR_FILENO);
    }
    ~CapturedStderr() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    // What arrived until a line end, waiting up to `timeout`.
    std::string read_line(std::chrono::milliseconds timeout = 5000ms) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (text.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds_[0], POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[512];
            const ssize_t got = ::read(fds_[0], buffer, sizeof buffer);
            if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    int fds_[2]{-1, -1};
    int saved_ = -1;
};

TEST(Runtime, RunsTasksOnAtLeastTwoWorkers) {
    Runtime runtime;
    EXPECT_GE(runtime.worker_count(), 2u);
    std::promise<int> done;
    runtime.spawn(
        [](std::promise<int>& done) -> asio::awaitable<void> {
            done.set_value(6 * 7);
            co_return;
        }(done),
        "answer");
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(future.get(), 42);
}

// The function runs off the workers; the coroutine comes back to its own executor with the
// result, move-only results and exceptions included.
TEST(Runtime, RunBlockingRunsOnThePoolAndResumesOnTheCaller) {
    Runtime runtime({.workers = 2, .blocking_threads = 1});
    std::promise<void> finished;
    runtime.spawn(
        [](Runtime& rt, std::promise<void>& finished) -> asio::awaitable<void> {
            auto executor = co_await asio::this_coro::executor;
            std::thread::id pool_thread;
            auto value = co_await run_blocking(rt.blocking_pool(), [&] {
                pool_thread = std::this_thread::get_id();
                return std::make_unique<int>(5);
            });
            EXPECT_EQ(*value, 5);
            EXPECT_NE(pool_thread, std::this_thread::get_id());
            EXPECT_TRUE(rt.context().get_executor().running_in_this_thread());
            EXPECT_TRUE(asio::strand<asio::any_io_executor>(
                            *executor.target<asio::strand<asio::any_io_executor>>())
                            .running_in_this_thread());

            co_await run_blocking(rt.blocking_pool(), [] {});
            bool threw = false;
            try {
                co_await run_blocking(rt.blocking_pool(),
                                      []() -> int { throw std::runtime_error("disk"); });
            } catch (const std::runtime_error& e) {
                threw = std::string(e.what()) == "disk";
            }
            EXPECT_TRUE(threw);
            finished.set_value();
        }(runtime, finished),
        "blocking");
    ASSERT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
}

// A pool that goes away before running the function reports it instead of leaving the
// coroutine hanging.
TEST(Runtime, RunBlockingReportsAPoolThatStopped) {
    auto outcome = run_threaded([](asio::any_io_executor) -> asio::awaitable<std::string> {
        auto pool = std::make_unique<asio::thread_pool>(1);
        std::promise<void> release;
        asio::post(*pool,
                   [gate = release.get_future()] { gate.wait(); });  // occupies the only thread
        auto waiting = asio::co_spawn(co_await asio::this_coro::executor,
                                      run_blocking(*pool, [] { return 1; }), asio::use_future);
        co_await qf::test::sleep_for(5ms);
        pool->stop();
        release.set_value();
        pool->join();
        pool.reset();  // destroys the job that never ran
        try {
            co_await qf::test::await_future(waiting);
        } catch (const qf::runtime::BlockingTaskFailed& e) {
            co_return e.what();
        }
        co_return "no error";
    });
    EXPECT_EQ(outcome, "background task failed");
}

// Tasks still parked in a primitive when their io_context goes away are destroyed with it, as
// Asio does with its own pending operations (no task keeps itself alive through the handle it
// waits on; LeakSanitizer checks this under ASan).
TEST(Runtime, ParkedTasksAreDestroyedWithTheirContext) {
    auto [tx, rx] = qf::runtime::make_channel<int>(1);            // nothing is ever sent
    auto [full_tx, full_rx] = qf::runtime::make_channel<int>(1);  // nothing is ever received
    auto [publisher, changes] = qf::runtime::make_watch(0);
    qf::runtime::AsyncMutex mutex;
    qf::runtime::OnceCell<int> cell;
    auto held = mutex.try_lock();
    std::vector<std::weak_ptr<int>> alive;
    using Probe = std::shared_ptr<int>;
    {
        asio::io_context context;
        auto probe = [&alive] {
            auto p = std::make_shared<int>();
            alive.push_back(p);
            return p;
        };
        asio::co_spawn(
            context,
            [](qf::runtime::Receiver<int> rx, Probe) -> asio::awaitable<void> {
                co_await rx.receive();
            }(rx, probe()),
            asio::detached);
        asio::co_spawn(
            context,
            [](qf::runtime::Sender<int> tx, Probe) -> asio::awaitable<void> {
                (void)co_await tx.send(1);
                (void)co_await tx.send(2);  // parks on the full queue
            }(full_tx, probe()),
            asio::detached);
        asio::co_spawn(
            context,
            [](qf::runtime::WatchReceiver<int> rx, Probe) -> asio::awaitable<void> {
                co_await rx.changed();
            }(changes, probe()),
            asio::detached);
        asio::co_spawn(
            context,
            [](qf::runtime::AsyncMutex& mutex, Probe) -> asio::awaitable<void> {
                auto guard = co_await mutex.lock();
            }(mutex, probe()),
            asio::detached);
        asio::co_spawn(
            context,
            [](qf::runtime::OnceCell<int>& cell, Probe) -> asio::awaitable<void> {
                co_await cell.get_or_try_init([]() -> asio::awaitable<std::expected<int, int>> {
                    asio::steady_timer forever(co_await asio::this_coro::executor,
                                               std::chrono::hours(1));
                    co_await forever.async_wait(asio::use_awaitable);
                    co_return 1;
                });
            }(cell, probe()),
            asio::detached);
        while (context.poll() > 0) {
        }
        for (auto& p : alive) EXPECT_FALSE(p.expired());
    }
    for (auto& p : alive) EXPECT_TRUE(p.expired());
    // The primitives are intact afterwards.
    EXPECT_TRUE(mutex.is_locked());
    held.unlock();
    EXPECT_FALSE(mutex.is_locked());
    EXPECT_EQ(cell.get(), nullptr);
    EXPECT_EQ(full_rx.try_receive(), 1);  // the abandoned send did not enqueue
    EXPECT_EQ(full_rx.try_receive(), std::nullopt);
    EXPECT_TRUE(tx.try_send(5));
    EXPECT_EQ(rx.try_receive(), 5);
}

// An exception escaping a background task becomes one escaped log line; the process goes on.
TEST(Spawn, EscapedExceptionIsLoggedAsOneLine) {
    CapturedStderr captured;
    {
        Runtime runtime({.workers = 2, .blocking_threads = 1});
        qf::runtime::spawn(
            runtime.executor(),
            []() -> asio::awaitable<void> {
                throw std::runtime_error("bad\nthing");
                co_return;
            }(),
            "lcu watcher");
        EXPECT_EQ(captured.read_line(), "quillforge: task lcu watcher failed: bad\\nthing\n");

        // The runtime still runs other tasks afterwards.
        std::promise<void> alive;
        qf::runtime::spawn(
            runtime.executor(),
            [](std::promise<void>& alive) -> asio::awaitable<void> {
                alive.set_value();
                co_return;
            }(alive),
            "after");
        EXPECT_EQ(alive.get_future().wait_for(5s), std::future_status::ready);
    }
}

// A pass that throws is written as a task failure and answers none; the next pass runs.
TEST(GuardedPass, AThrowingPassIsLoggedAndTheNextOneRuns) {
    CapturedStderr captured;
    auto pass = [](int n) -> asio::awaitable<Next> {
        if (n == 2) throw std::length_error("field value too large");
        co_return n == 3 ? Next::stop : Next::go_on;
    };
    auto loop = [&](asio::any_io_executor) -> asio::awaitable<std::vector<std::optional<Next>>> {
        std::vector<std::optional<Next>> answers;
        for (int n = 1; n <= 3; ++n) answers.push_back(co_await qf::runtime::guarded_pass(pass(n)));
        co_return answers;
    };
    const auto answers = run_threaded(loop);
    EXPECT_EQ(answers, (std::vector<std::optional<Next>>{Next::go_on, std::nullopt, Next::stop}));
    EXPECT_EQ(captured.read_line(), "quillforge: task failed: field value too large\n");
}

// The passes of a task run until one answers stop; after one that threw (logged once), what
// follows a failure runs and decides whether the task goes on. When that throws too, it is logged
// as the pass is and the task goes on.
TEST(RunPasses, AThrowingPassIsFollowedByWhatFollowsAFailure) {
    const struct {
        std::string_view name;
        std::optional<Next> after_failure;  // none: it throws
        std::vector<std::string> steps;
        std::string_view log;
    } cases[] = {
        {"going on",
         Next::go_on,
         {"pass 1", "pass 2", "after failure", "pass 3", "pass 4"},
         "quillforge: task failed: std::bad_alloc\n"},
        {"stopping",
         Next::stop,
         {"pass 1", "pass 2", "after failure"},
         "quillforge: task failed: std::bad_alloc\n"},
        {"throwing",
         std::nullopt,
         {"pass 1", "pass 2", "after failure", "pass 3", "pass 4"},
         "quillforge: task failed: std::bad_alloc\n"
         "quillforge: task failed: the owed build could not be sent\n"},
    };
    for (const auto& c : cases) {
        CapturedStderr captured;
        std::vector<std::string> steps;
        int passes = 0;
        // The second pass throws, the fourth answers stop.
        auto pass = [&]() -> asio::awaitable<Next> {
            steps.push_back("pass " + std::to_string(++passes));
            if (passes == 2) throw std::bad_alloc();
            co_return passes == 4 ? Next::stop : Next::go_on;
        };
        auto after_failure = [&]() -> asio::awaitable<Next> {
            steps.push_back("after failure");
            if (!c.after_failure) throw std::runtime_error("the owed build could not be sent");
            co_return *c.after_failure;
        };
        run_threaded([&](asio::any_io_executor) -> asio::awaitable<int> {
            co_await qf::runtime::run_passes(pass, after_failure);
            co_return 0;
        });
        EXPECT_EQ(steps, c.steps) << c.name;
        std::string log;
        while (log.size() < c.log.size()) {
            const auto line = captured.read_line();
            if (line.empty()) break;
            log += line;
        }
        EXPECT_EQ(log, c.log) << c.name;
        EXPECT_EQ(captured.read_line(100ms), "") << c.name;
    }
}

// A task that is cancelled still ends: the failure of a pass cancelled with it passes on, unlogged,
// and nothing that follows a failure runs.
TEST(RunPasses, ACancelledTaskStillEnds) {
    CapturedStderr captured;
    asio::io_context io;
    asio::cancellation_signal cancel;
    std::exception_ptr ended;
    bool done = false;
    int failures = 0;
    auto waits = []() -> asio::awaitable<Next> {
        asio::steady_timer timer(co_await asio::this_coro::executor, 10s);
        co_await timer.async_wait(asio::use_awaitable);
        co_return Next::go_on;
    };
    auto after_failure = [&]() -> asio::awaitable<Next> {
        ++failures;
        co_return Next::go_on;
    };
    asio::co_spawn(io, qf::runtime::run_passes(waits, after_failure),
                   asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e) {
                       ended = e;
                       done = true;
                   }));
    io.run_for(20ms);
    cancel.emit(asio::cancellation_type::terminal);
    io.run_for(1s);
    EXPECT_TRUE(done);
    EXPECT_TRUE(ended);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(captured.read_line(100ms), "");
}

}  // namespace
