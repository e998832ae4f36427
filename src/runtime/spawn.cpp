#include "runtime/spawn.hpp"

#include <exception>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "platform/log.hpp"

namespace qf::runtime {

namespace {

// What the exception says; none for one that is no std::exception.
std::optional<std::string> what_of(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

void report_task_failure(std::exception_ptr error) noexcept {
    try {
        const auto what = what_of(error);
        platform::log_line(what ? fmt::format("task failed: {}", *what) : "task failed");
    } catch (...) {
        // Formatting itself failed (out of memory): nothing more can be reported.
    }
}

namespace detail {

void report_task_failure(std::string_view name, std::exception_ptr error) noexcept {
    try {
        const auto what = what_of(error);
        platform::log_line(what ? fmt::format("task {} failed: {}", name, *what)
                                : fmt::format("task {} failed with an unknown exception", name));
    } catch (...) {
        // Formatting itself failed (out of memory): nothing more can be reported.
    }
}

}  // namespace detail

}  // namespace qf::runtime
