#pragma once
// The headless shell: the same application handle, states, runtime and reply/event FIFO as the
// GTK shell, with requests coming from the caller instead of a page. Tests and the harness
// program (quillforge-harness) drive it.
//
//   HeadlessShell shell(std::move(builder), {.on_output = record});
//   shell.start();                       // plugins + start-up hook, on the shell's main thread
//   shell.request(1, "source_label", {});
//   shell.wait_idle();                   // every started request has answered

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/json/object.hpp>

#include "platform/folders.hpp"
#include "shell/builder.hpp"

namespace qf::shell {

struct HeadlessReply {
    std::int64_t id = 0;
    ReplyResult result;
    friend bool operator==(const HeadlessReply&, const HeadlessReply&) = default;
};
struct HeadlessEvent {
    std::string name;
    std::string payload_json;
    friend bool operator==(const HeadlessEvent&, const HeadlessEvent&) = default;
};
using HeadlessOutput = std::variant<HeadlessReply, HeadlessEvent>;

class HeadlessShell {
public:
    struct Options {
        // Called for every reply and event, in production order, on the shell's main thread.
        std::function<void(const HeadlessOutput&)> on_output;
        // Called by AppHandle::restart; must not return (the default ends the process, status 0).
        std::function<void()> on_restart;
        // The application identifier that names the configuration folder.
        std::string identifier{platform::app_identifier};
        // Worker threads of the async runtime; 0: hardware threads, at least 2.
        unsigned workers = 0;
    };

    HeadlessShell(Builder builder, Options options);
    ~HeadlessShell();  // stops the runtime, releases tasks and states
    HeadlessShell(const HeadlessShell&) = delete;
    HeadlessShell& operator=(const HeadlessShell&) = delete;

    // Sets up the plugins and runs the start-up hook on the main thread; returns once it has
    // returned, with its error if it failed.
    std::expected<void, std::string> start();

    // Queues one request for the main thread, where the command handler sees it. Any thread.
    void request(std::int64_t id, std::string command, boost::json::object args);

    // Answers request `id` with the error `text` without showing it to the handler (for a
    // request that could not be read), in the same order as every other reply. Any thread.
    void reject(std::int64_t id, std::string command, std::string text);

    // Blocks until every request queued so far has answered and its reply has been handed to
    // on_output.
    void wait_idle();

    AppHandle app() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qf::shell
