#pragma once
// Running a function on a new thread with a chosen stack size, and waiting for it.
//
//   auto context = qf::platform::run_on_thread(qf::platform::big_stack_size, build_context);
//   if (!context) { /* "unable to create thread with 8MiB stack" */ }
//
// The result of `fn` comes back by value; an exception thrown by `fn` is rethrown in the
// caller. Failure to create the thread is an OsError (e.g. EAGAIN, or EINVAL for a stack size
// the system refuses).

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/os_error.hpp"

namespace qf::platform {

inline constexpr std::size_t big_stack_size = 8 * 1024 * 1024;

namespace detail {
// Runs `body` on a new thread with `stack_size` bytes of stack and joins it.
std::expected<void, OsError> run_joined(std::size_t stack_size, std::function<void()> body);
}  // namespace detail

template <class Fn>
auto run_on_thread(std::size_t stack_size, Fn&& fn)
    -> std::expected<std::invoke_result_t<Fn&>, OsError> {
    using R = std::invoke_result_t<Fn&>;
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        auto started = detail::run_joined(stack_size, [&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (!started) return std::unexpected(started.error());
        if (error) std::rethrow_exception(error);
        return {};
    } else {
        std::optional<R> result;
        auto started = detail::run_joined(stack_size, [&] {
            try {
                result.emplace(fn());
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (!started) return std::unexpected(started.error());
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

}  // namespace qf::platform
