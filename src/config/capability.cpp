/*
 * Answers access questions by exact, case-sensitive membership tests over the capability list. A
 * window is admitted only when one single capability lists both the window and the command, or the
 * window and events.
 */
#include "config/capability.hpp"

#include <algorithm>

namespace qf::config {

bool Capability::applies_to(std::string_view window) const noexcept {
    return std::ranges::find(windows, window) != windows.end();
}

bool Capability::allows_command(std::string_view command) const noexcept {
    return std::ranges::find(commands, command) != commands.end();
}

// Suppose capability A lists window main with no commands and B lists another window with
// fetch_build. Together they still do not let main call fetch_build.
bool window_may_call(const std::vector<Capability>& capabilities, std::string_view window,
                     std::string_view command) noexcept {
    return std::ranges::any_of(capabilities, [&](const Capability& c) {
        return c.applies_to(window) && c.allows_command(command);
    });
}

bool window_may_listen(const std::vector<Capability>& capabilities,
                       std::string_view window) noexcept {
    return std::ranges::any_of(
        capabilities, [&](const Capability& c) { return c.applies_to(window) && c.events; });
}

}  // namespace qf::config
