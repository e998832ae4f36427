#pragma once
// Runtime: the async runtime of the process — one io_context run by a pool of worker threads
// (hardware threads, at least 2) and a blocking pool for work that blocks (file reads).
//
//   qf::runtime::Runtime rt;
//   qf::runtime::spawn(rt.executor(), task(), "name");
//   // in a coroutine:
//   auto bytes = co_await qf::runtime::run_blocking(rt.blocking_pool(), [&] { return read(); });
//
// `run_blocking` runs `fn` on the blocking pool and resumes the awaiting coroutine on its own
// executor with fn's result; an exception thrown by `fn` is rethrown in the coroutine. When the
// pool is stopped before `fn` ran, the coroutine gets BlockingTaskFailed ("background task
// failed").
//
// Destroying the Runtime destroys the tasks still suspended (on timers, sockets or the runtime
// primitives), as Asio does.
//
// g++ 12 pitfall, for every coroutine: a lambda (or a braced aggregate) passed as a temporary
// inside a co_await expression is destroyed twice — harmless for [&], a double free for a
// captured string, path or shared_ptr. Name it first:
//   auto read = [path] { return platform::read_text_file(path); };
//   auto text = co_await run_blocking(pool, read);

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_completion_executor.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/append.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "runtime/spawn.hpp"

namespace qf::runtime {

class Runtime {
public:
    struct Options {
        std::size_t workers = 0;           // 0: hardware threads, at least 2
        std::size_t blocking_threads = 0;  // 0: hardware threads, at least 2
    };

    Runtime();
    explicit Runtime(Options options);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    // Stops the workers and the blocking pool and joins their threads.
    ~Runtime();

    boost::asio::any_io_executor executor() { return context_.get_executor(); }
    boost::asio::io_context& context() { return context_; }
    boost::asio::thread_pool& blocking_pool() { return blocking_; }
    std::size_t worker_count() const { return workers_.size(); }

    template <class T>
    void spawn(boost::asio::awaitable<T> task, std::string name) {
        qf::runtime::spawn(executor(), std::move(task), std::move(name));
    }

    // Stops the workers and joins them (idempotent); the destructor does it too. Called from a
    // worker, it joins the others only. The destructor must not run on a worker.
    void stop();

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    boost::asio::thread_pool blocking_;
    std::vector<std::thread> workers_;
};

// The blocking pool went away before the function could run.
class BlockingTaskFailed : public std::runtime_error {
public:
    BlockingTaskFailed() : std::runtime_error("background task failed") {}
};

namespace detail {

template <class R>
using BlockingSignature = std::conditional_t<std::is_void_v<R>, void(std::exception_ptr),
                                             void(std::exception_ptr, std::optional<R>)>;

// One job on the blocking pool: runs fn, then posts the outcome to the awaiting handler's
// executor. Destroyed unrun (pool stopped), it reports BlockingTaskFailed instead.
template <class R, class Handler, class Fn>
class BlockingJob {
public:
    BlockingJob(Handler handler, Fn fn)
        : work_(boost::asio::prefer(
              boost::asio::any_io_executor(boost::asio::get_associated_executor(handler)),
              boost::asio::execution::outstanding_work.tracked)),
          handler_(std::move(handler)),
          fn_(std::move(fn)) {}
    BlockingJob(BlockingJob&& other) noexcept
        : work_(std::move(other.work_)),
          handler_(std::move(other.handler_)),
          fn_(std::move(other.fn_)) {
        other.handler_.reset();
        other.fn_.reset();
    }
    BlockingJob& operator=(BlockingJob&&) = delete;
    ~BlockingJob() {
        if (!handler_) return;
        auto failed = std::make_exception_ptr(BlockingTaskFailed());
        if constexpr (std::is_void_v<R>) {
            finish(failed);
        } else {
            finish(failed, std::optional<R>());
        }
    }

    void operator()() {
        std::exception_ptr error;
        if constexpr (std::is_void_v<R>) {
            try {
                (*fn_)();
            } catch (...) {
                error = std::current_exception();
            }
            finish(error);
        } else {
            std::optional<R> value;
            try {
                value.emplace((*fn_)());
            } catch (...) {
                error = std::current_exception();
            }
            finish(error, std::move(value));
        }
    }

private:
    template <class... Values>
    void finish(std::exception_ptr error, Values&&... values) {
        auto handler = std::move(*handler_);
        handler_.reset();
        fn_.reset();
        auto work = std::move(work_);
        boost::asio::post(work, [handler = std::move(handler), error,
                                 ... values = std::forward<Values>(values)]() mutable {
            std::move(handler)(error, std::move(values)...);
        });
    }

    boost::asio::any_io_executor work_;
    std::optional<Handler> handler_;
    std::optional<Fn> fn_;
};

}  // namespace detail

namespace detail {

// The pool job as an awaitable, built outside the coroutine: GCC 12 destroys a capturing
// lambda temporary inside a co_await expression twice.
template <class Executor, class Fn>
auto start_blocking(Executor pool, Fn fn) {
    using R = std::invoke_result_t<Fn&>;
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, BlockingSignature<R>>(
        [pool](auto handler, Fn fn) {
            using Job = BlockingJob<R, decltype(handler), Fn>;
            boost::asio::post(pool, Job(std::move(handler), std::move(fn)));
        },
        boost::asio::use_awaitable, std::move(fn));
}

}  // namespace detail

template <class Executor, class Fn>
requires(!std::is_same_v<std::decay_t<Executor>, boost::asio::thread_pool>)
    boost::asio::awaitable<std::invoke_result_t<Fn&>> run_blocking(Executor pool, Fn fn) {
    using R = std::invoke_result_t<Fn&>;
    auto job = detail::start_blocking(std::move(pool), std::move(fn));
    if constexpr (std::is_void_v<R>) {
        co_await std::move(job);
    } else {
        auto value = co_await std::move(job);
        co_return std::move(*value);
    }
}

template <class Fn>
boost::asio::awaitable<std::invoke_result_t<Fn&>> run_blocking(boost::asio::thread_pool& pool,
                                                               Fn fn) {
    return run_blocking(pool.get_executor(), std::move(fn));
}

}  // namespace qf::runtime
