#pragma once
// Running coroutines on a multi-threaded io_context in tests.

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

namespace qf::test {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs `make_main(executor)` on a strand of an io_context served by `threads` threads, where
// `executor` is the io_context's own executor (for spawning parallel tasks), and returns the
// coroutine's result once everything has finished.
template <class MakeMain>
auto run_threaded(MakeMain make_main, int threads = 4) {
    asio::io_context context(threads);
    asio::any_io_executor executor = context.get_executor();
    auto future =
        asio::co_spawn(asio::make_strand(executor), make_main(executor), asio::use_future);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back([&] { context.run(); });
    for (auto& thread : pool) thread.join();
    return future.get();
}

inline asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

// Lets other handlers run before continuing.
inline asio::awaitable<void> yield() {
    auto executor = co_await asio::this_coro::executor;
    co_await asio::post(executor, asio::use_awaitable);
}

template <class T>
bool is_ready(const std::future<T>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Waits for a future without blocking the coroutine's thread.
template <class T>
asio::awaitable<T> await_future(std::future<T>& future) {
    while (!is_ready(future)) co_await sleep_for(std::chrono::milliseconds(1));
    co_return future.get();
}

// Runs every task on a strand of its own (so they run in parallel) and waits for all of them;
// rethrows the first exception. The last task to end wakes the joiner on the joiner's own
// executor, so nothing of the join is touched from two threads at once.
inline asio::awaitable<void> join_all(asio::any_io_executor executor,
                                      std::vector<asio::awaitable<void>> tasks) {
    struct Join {
        explicit Join(asio::any_io_executor joiner, std::size_t count)
            : timer(joiner, asio::steady_timer::time_point::max()), remaining(count) {}
        asio::steady_timer timer;
        std::mutex mutex;
        std::size_t remaining;
        std::exception_ptr first;
    };
    auto join = std::make_shared<Join>(co_await asio::this_coro::executor, tasks.size());
    for (auto& task : tasks)
        asio::co_spawn(
            asio::make_strand(executor), std::move(task), [join](std::exception_ptr error) {
                std::lock_guard lock(join->mutex);
                if (error && !join->first) join->first = error;
                if (--join->remaining == 0)
                    asio::post(join->timer.get_executor(), [join] { join->timer.cancel(); });
            });
    for (;;) {
        {
            std::lock_guard lock(join->mutex);
            if (join->remaining == 0) break;
        }
        boost::system::error_code ec;
        co_await join->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    if (join->first) std::rethrow_exception(join->first);
}

}  // namespace qf::test

// ASSERT_* return from the function, which a coroutine cannot do: these end the coroutine.
#define CO_ASSERT_TRUE(condition)                         \
    do {                                                  \
        const bool qf_ok_ = static_cast<bool>(condition); \
        EXPECT_TRUE(qf_ok_) << #condition;                \
        if (!qf_ok_) co_return;                           \
    } while (0)
#define CO_ASSERT_FALSE(condition) CO_ASSERT_TRUE(!(condition))
