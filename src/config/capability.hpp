#pragma once
// What a window's page may do: which program commands it may call and whether it may listen to
// events. Everything not listed is refused (the updater plugin's own calls included).

#include <string>
#include <string_view>
#include <vector>

namespace qf::config {

struct Capability {
    std::string identifier;                // "main-capability"
    std::vector<std::string> windows;      // labels of the windows it applies to
    std::vector<std::string> permissions;  // the shell's permission sets granted ("core:default")
    std::vector<std::string> commands;     // program commands callable without a grant
    bool events = false;                   // may subscribe to events

    bool applies_to(std::string_view window) const noexcept;
    bool allows_command(std::string_view command) const noexcept;
};

// Whether any capability of `window` admits the command / event subscription.
bool window_may_call(const std::vector<Capability>& capabilities, std::string_view window,
                     std::string_view command) noexcept;
bool window_may_listen(const std::vector<Capability>& capabilities,
                       std::string_view window) noexcept;

}  // namespace qf::config
