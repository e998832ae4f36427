#pragma once
// The part of the shell that both front ends share: the reply/event FIFO to the main thread, the
// state registry, the async runtime, folders and the request entry. Not for users of the shell;
// they see AppHandle, Request and Reply.

#include <atomic>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/json/object.hpp>

#include "shell/builder.hpp"
#include "shell/reply.hpp"
#include "shell/request.hpp"
#include "shell/state_registry.hpp"

namespace qf::shell::detail {

// What a front end provides to the core.
class Backend {
public:
    virtual ~Backend() = default;
    // Runs `fn` later on the main thread, never inside the call. Any thread.
    virtual void post_main(std::function<void()> fn) = 0;
    // Hands one event to every window. Main thread.
    virtual void deliver_event(const std::string& name, const std::string& payload_json) = 0;
    [[noreturn]] virtual void restart() = 0;
};

struct CoreOptions {
    std::string identifier;  // names the configuration folder
    unsigned workers = 0;    // 0: hardware threads, at least 2
};

class ShellCore : public std::enable_shared_from_this<ShellCore> {
public:
    explicit ShellCore(CoreOptions options);
    ~ShellCore();
    ShellCore(const ShellCore&) = delete;
    ShellCore& operator=(const ShellCore&) = delete;

    // The front end attaches itself once it can take posts; detach() drops what is queued and
    // everything posted later.
    void attach(Backend* backend);

    // Appends `fn` to the one FIFO that carries replies and events to the main thread.
    void post_ordered(std::function<void()> fn);
    void emit(std::string name, std::string payload_json);

    // A request whose answer is handed to `deliver` on the main thread.
    Request make_request(std::string command, boost::json::object args,
                         std::function<void(const ReplyResult&)> deliver);
    // Gives the request to the handler; answers texts::unknown_command when it is not taken.
    // Main thread.
    void dispatch(Request& request, const CommandHandler& handler);
    // Sets up the plugins and runs the start-up hook. Main thread.
    std::expected<void, std::string> run_setup(const Builder& builder);
    // Tells the plugins that the process ends now. Main thread.
    static void run_exit(const Builder& builder);

    StateRegistry& states() noexcept { return states_; }
    boost::asio::any_io_executor executor();
    boost::asio::any_io_executor blocking_executor();
    void spawn(boost::asio::awaitable<void> task);
    std::expected<std::filesystem::path, std::string> config_dir() const;
    std::expected<std::filesystem::path, std::string> resource_dir() const;
    [[noreturn]] void restart();

    // Ends the shell: stops the workers, detaches the front end, releases every task and
    // then the states. Not from a worker thread. Safe to call twice.
    void shutdown();

private:
    void drain();

    CoreOptions options_;
    StateRegistry states_;

    std::mutex fifo_mutex_;
    std::deque<std::function<void()>> fifo_;
    bool drain_scheduled_ = false;
    Backend* backend_ = nullptr;

    std::optional<boost::asio::io_context> io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::vector<std::thread> workers_;
    std::optional<boost::asio::thread_pool> blocking_;
    std::atomic<bool> shut_down_{false};
};

class ReplyCore {
public:
    ReplyCore(std::shared_ptr<ShellCore> core, std::string command,
              std::function<void(const ReplyResult&)> deliver);
    ~ReplyCore();
    ReplyCore(const ReplyCore&) = delete;
    ReplyCore& operator=(const ReplyCore&) = delete;

    bool answer(ReplyResult result);
    bool answered() const noexcept { return answered_.load(std::memory_order_acquire); }
    const std::string& command() const noexcept { return command_; }

private:
    std::shared_ptr<ShellCore> core_;
    std::string command_;
    std::function<void(const ReplyResult&)> deliver_;
    std::atomic<bool> answered_{false};
};

// Whether `text` is exactly one JSON value (UTF-8 checked).
bool is_json_value(std::string_view text);

}  // namespace qf::shell::detail
