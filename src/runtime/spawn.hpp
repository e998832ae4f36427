#pragma once
// Starting background tasks that are never awaited.
//
//   qf::runtime::spawn(runtime.executor(), run_lcu_watcher(config), "lcu watcher");
//
// The task runs on a strand of its own made from `executor` (so the task's `||` branches and
// cancellation are serialised, while different tasks run in parallel). An exception that escapes
// the task is written as one log line "quillforge: task <name> failed: <what>" and goes no
// further: a background task never takes the process down.

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

namespace qf::runtime {

// Writes the log line of a task, or of one pass of a long-lived task, that failed with `error`:
// "task failed: <what>".
void report_task_failure(std::exception_ptr error) noexcept;

namespace detail {
// Writes the log line of a named task that ended with `error`.
void report_task_failure(std::string_view name, std::exception_ptr error) noexcept;
}  // namespace detail

template <class Executor, class T>
void spawn(const Executor& executor, boost::asio::awaitable<T> task, std::string name) {
    boost::asio::co_spawn(boost::asio::make_strand(executor), std::move(task),
                          [name = std::move(name)](std::exception_ptr error, auto&&...) {
                              if (error) detail::report_task_failure(name, error);
                          });
}

template <class T>
void spawn(boost::asio::io_context& context, boost::asio::awaitable<T> task, std::string name) {
    spawn(context.get_executor(), std::move(task), std::move(name));
}

}  // namespace qf::runtime
