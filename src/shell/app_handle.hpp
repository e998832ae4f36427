#pragma once
// The application handle: what the start-up hook, the commands and the background tasks use of
// the shell. Cheap to copy; every copy reaches the same application. Usable from any thread.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "shell/state_registry.hpp"

namespace qf::shell {

namespace detail {
class ShellCore;
}

class AppHandle {
public:
    AppHandle() = default;
    explicit AppHandle(std::shared_ptr<detail::ShellCore> core) : core_(std::move(core)) {}

    // Sends the event to every window. From any thread; events and replies reach the page in the
    // order they were produced (one FIFO to the main thread). `payload_json` must be one JSON
    // value (e.g. from json::Writer); an emit that cannot be delivered is dropped without a word.
    void emit(std::string_view event, std::string payload_json) const;
    void emit(std::string_view event, const boost::json::value& payload) const;

    // Ends the process and starts the program again with its original arguments.
    [[noreturn]] void restart() const;

    // Shared states (see StateRegistry). manage(T) wraps a plain value in a shared handle.
    template <class T>
    bool manage(std::shared_ptr<T> value) const {
        return states().manage(std::move(value));
    }
    template <class T>
    requires(!std::is_pointer_v<std::decay_t<T>>) bool manage(T value) const {
        return states().manage(std::make_shared<std::decay_t<T>>(std::move(value)));
    }
    template <class T>
    std::expected<std::shared_ptr<T>, std::string> state() const {
        return states().get<T>();
    }
    StateRegistry& states() const;

    // $XDG_CONFIG_HOME/<identifier> (default ~/.config/<identifier>), or a text saying why not.
    std::expected<std::filesystem::path, std::string> config_dir() const;
    // The folder of the program's executable, or a text saying why not.
    std::expected<std::filesystem::path, std::string> resource_dir() const;

    // The async runtime: tasks run on its worker threads and may resume on any of them.
    boost::asio::any_io_executor executor() const;
    // The blocking pool: for work that blocks a thread (whole-file reads); post to it from a
    // task and await the result.
    boost::asio::any_io_executor blocking_executor() const;
    // Starts a detached task on the runtime. An exception that escapes it is written as one
    // "quillforge: " line; it never takes the process down.
    void spawn(boost::asio::awaitable<void> task) const;

    bool valid() const noexcept { return core_ != nullptr; }

private:
    std::shared_ptr<detail::ShellCore> core_;
};

}  // namespace qf::shell
