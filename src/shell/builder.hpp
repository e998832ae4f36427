#pragma once
// What the program hands the shell before it starts: plugins, the start-up hook and the command
// handler. The same builder builds the GTK shell (shell/gtk/) and the headless shell.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/request.hpp"

namespace qf::shell {

// Says whether it took the request. A handler that takes it answers it (now or later, from any
// thread); one that does not leaves it unanswered and the shell answers texts::unknown_command.
// It runs on the main thread and must not wait on anything slow.
using CommandHandler = std::function<bool(Request&)>;

// Runs once on the main thread once window `main` exists, before any command is served.
// An error ends the program ("quillforge: start-up hook failed: …", status 101).
using SetupHook = std::function<std::expected<void, std::string>(AppHandle&)>;

// A shell plugin (the updater). Plugins are set up in the order they were added, before the
// start-up hook; they may register states.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    virtual void setup(AppHandle&) {}
    // The GTK shell is ending the process (its window was closed): runs on the main thread, in
    // the reverse order of setup, right before the process ends without releasing its tasks.
    // They still run, so it must be quick and safe beside them. (The headless shell releases
    // every task when it ends, so their own clean-up runs instead.)
    virtual void exit() {}
};

class Builder {
public:
    Builder& plugin(std::shared_ptr<Plugin> plugin) {
        plugins_.push_back(std::move(plugin));
        return *this;
    }
    Builder& setup(SetupHook hook) {
        setup_ = std::move(hook);
        return *this;
    }
    Builder& invoke_handler(CommandHandler handler) {
        handler_ = std::move(handler);
        return *this;
    }

    const std::vector<std::shared_ptr<Plugin>>& plugins() const noexcept { return plugins_; }
    const SetupHook& setup_hook() const noexcept { return setup_; }
    const CommandHandler& handler() const noexcept { return handler_; }

private:
    std::vector<std::shared_ptr<Plugin>> plugins_;
    SetupHook setup_;
    CommandHandler handler_;
};

}  // namespace qf::shell
