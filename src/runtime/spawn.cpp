#include "runtime/spawn.hpp"

#include <exception>

#include <fmt/format.h>

#include "platform/log.hpp"

namespace qf::runtime::detail {

void report_task_failure(std::string_view name, std::exception_ptr error) noexcept {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            platform::log_line(fmt::format("task {} failed: {}", name, e.what()));
        } catch (...) {
            platform::log_line(fmt::format("task {} failed with an unknown exception", name));
        }
    } catch (...) {
        // Formatting itself failed (out of memory): nothing more can be reported.
    }
}

}  // namespace qf::runtime::detail
