// quillforge-harness: runs the program's start-up hook and command dispatcher on the headless
// shell, with the program's configuration sources (XDG configuration folder, environment).
//
// stdin:  one JSON object per line, {"id": <number>, "cmd": "<command>", "args": {…}} (args
//         optional). End of input ends the harness once every started command has answered.
// stdout: one compact JSON object per line: {"id": <number>, "ok": <value>} or
//         {"id": <number>, "err": <value>} per reply, in reply order, and
//         {"event": "<name>", "payload": <value>} per emitted event, in emit order.
// stderr: the program's log lines.
// flags:  see harness_options.hpp.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <unordered_map>

#include <fmt/format.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "app/setup.hpp"
#include "commands/invoke_handler.hpp"
#include "harness_options.hpp"
#include "json/writer.hpp"
#include "platform/log.hpp"
#include "shell/error_texts.hpp"
#include "shell/headless_shell.hpp"
#include "shell/request.hpp"
#include "shell/shell_core.hpp"
#include "updater/plugin.hpp"
#include "updater_settings.hpp"

namespace {

using qf::shell::HeadlessEvent;
using qf::shell::HeadlessOutput;
using qf::shell::HeadlessReply;

void write_stdout(const std::string& line) {
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Installs that "restarted": the harness prints a line instead, carries on, and keeps the
// install's request from being answered.
std::atomic<int> restarts_pending{0};

// The test programs' updater, whose installs only "restart": the harness prints a line instead.
std::expected<qf::updater::UpdaterSettings, std::string> updater_settings(
    const qf::harness::HarnessOptions& options) {
    auto settings = qf::harness::test_updater_settings(options);
    if (!settings) return settings;
    settings->restart = [](const qf::shell::AppHandle& app,
                           const std::filesystem::path&) -> std::expected<void, std::string> {
        ++restarts_pending;
        app.emit("harness:restart", std::string("null"));
        return {};
    };
    return settings;
}

qf::shell::Builder make_builder(const qf::harness::HarnessOptions& options,
                                qf::updater::UpdaterSettings updater) {
    qf::shell::Builder builder;
    builder.plugin(qf::updater::make_plugin(std::move(updater)))
        .setup([startup = options.startup](qf::shell::AppHandle& app) {
            return qf::setup(app, startup);
        })
        .invoke_handler([](qf::shell::Request& r) { return qf::invoke_handler(r); });
    return builder;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = qf::harness::parse_harness_options(argc, argv);
    if (!options) {
        qf::platform::log_line(fmt::format("harness: {}", options.error()));
        return 2;
    }
    auto updater = updater_settings(*options);
    if (!updater) {
        qf::platform::log_line(fmt::format("harness: {}", updater.error()));
        return 2;
    }
    // Replies carry the harness's own sequence numbers; the caller's id is written back as given.
    struct Pending {
        std::string id;
        std::string command;
    };
    std::mutex ids_mutex;
    std::unordered_map<std::int64_t, Pending> ids;
    const std::string unanswered_install =
        qf::shell::ReplyResult::error(qf::shell::texts::no_answer("install_update")).json;

    auto on_output = [&](const HeadlessOutput& output) {
        std::string line;
        if (const auto* reply = std::get_if<HeadlessReply>(&output)) {
            Pending pending;
            {
                std::lock_guard lock(ids_mutex);
                auto it = ids.find(reply->id);
                if (it != ids.end()) {
                    pending = std::move(it->second);
                    ids.erase(it);
                }
            }
            // The real program would have ended with that request.
            if (pending.command == "install_update" && !reply->result.ok &&
                reply->result.json == unanswered_install && restarts_pending > 0) {
                --restarts_pending;
                return;
            }
            const std::string& id = pending.id;
            line = fmt::format("{{\"id\":{},\"{}\":{}}}\n", id, reply->result.ok ? "ok" : "err",
                               reply->result.json);
        } else {
            const auto& event = std::get<HeadlessEvent>(output);
            line = "{\"event\":";
            qf::json::append_string(line, event.name);
            line += ",\"payload\":";
            line += event.payload_json;
            line += "}\n";
        }
        write_stdout(line);
    };

    qf::shell::HeadlessShell shell(make_builder(*options, std::move(*updater)),
                                   {.on_output = on_output, .on_restart = [] {
                                        qf::platform::log_line("harness: restart requested");
                                        std::fflush(nullptr);
                                        std::_Exit(0);
                                    }});
    if (auto started = shell.start(); !started) {
        qf::platform::log_line(fmt::format("start-up hook failed: {}", started.error()));
        std::_Exit(101);
    }

    std::string text;
    std::int64_t sequence = 0;
    std::size_t line_number = 0;
    while (std::getline(std::cin, text)) {
        ++line_number;
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        boost::system::error_code ec;
        boost::json::value line = boost::json::parse(text, ec);
        auto* object = ec ? nullptr : line.if_object();
        const auto* id = object ? object->if_contains("id") : nullptr;
        if (!id || !id->is_number()) {
            qf::platform::log_line(fmt::format(
                "harness: line {} ignored: not a JSON object with a numeric \"id\"", line_number));
            continue;
        }
        std::int64_t seq = ++sequence;
        const auto* cmd = object->if_contains("cmd");
        {
            std::lock_guard lock(ids_mutex);
            ids.emplace(seq, Pending{boost::json::serialize(*id),
                                     cmd && cmd->is_string() ? std::string(cmd->get_string())
                                                             : std::string()});
        }
        if (!cmd || !cmd->is_string()) {
            shell.reject(seq, "", "request without a command name (\"cmd\" must be a string)");
            continue;
        }
        std::string command(cmd->get_string());
        auto args = qf::shell::take_request_arguments(*object, command);
        if (!args) {
            shell.reject(seq, command, args.error());
            continue;
        }
        shell.request(seq, std::move(command), std::move(*args));
    }
    shell.wait_idle();
    // The shell stops the runtime on its way out and releases every task and state, so a task
    // that cannot be released cleanly shows here (and under the sanitizers).
    return 0;
}
