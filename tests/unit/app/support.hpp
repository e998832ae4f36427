#pragma once
// Test support for the event loops: a scripted build provider, a headless shell that records
// events, and a way to run a coroutine to its end.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "build_data/provider.hpp"
#include "live_build_payloads.hpp"
#include "shell/headless_shell.hpp"

namespace qf::test {

using namespace std::chrono_literals;

// Answers by champion key: a found build, noData, or an error; records every call.
class ScriptedProvider final : public BuildProvider {
public:
    struct Call {
        std::string op;  // "fetch" or "infer"
        std::string champion_key;
        std::optional<std::string> opponent;
        std::optional<std::uint32_t> champion_id;
        std::optional<Role> role;
        friend bool operator==(const Call&, const Call&) = default;
    };

    // Keys that answer with this error; every other key finds a build.
    std::map<std::string, ProviderError> errors;
    std::map<std::string, std::string> no_data;  // key -> detail
    // Keys whose lookup throws, as an allocation that fails in a library does.
    std::set<std::string> throws;
    std::optional<Role> inferred = Role::middle;

    std::string_view provider_label() const noexcept override { return "Scripted"; }

    boost::asio::awaitable<FetchOutcome> fetch(const BuildRequest& request) const override {
        record(
            {"fetch", request.champion_key, request.opponent, request.champion_id, request.role});
        if (throws.contains(request.champion_key)) throw std::bad_alloc();
        if (auto it = errors.find(request.champion_key); it != errors.end())
            co_return std::unexpected(it->second);
        if (auto it = no_data.find(request.champion_key); it != no_data.end())
            co_return BuildResult::no_data({.champion_key = request.champion_key,
                                            .champion_name = request.champion_key,
                                            .role = request.role,
                                            .detail = it->second});
        ChampionBuild build;
        build.champion = {.key = request.champion_key, .name = request.champion_key};
        build.role = request.role;
        build.source.provider_label = "Scripted";
        co_return BuildResult::found(std::move(build));
    }

    boost::asio::awaitable<InferOutcome> infer_role(
        const std::string& champion_key) const override {
        record({"infer", champion_key, std::nullopt, std::nullopt, std::nullopt});
        co_return inferred;
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t fetches() const {
        std::size_t n = 0;
        for (const auto& call : calls())
            if (call.op == "fetch") ++n;
        return n;
    }

private:
    void record(Call call) const {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
};

struct Event {
    std::string name;
    boost::json::value payload;
    std::string text;  // the payload as emitted
};

// A headless shell with no start-up hook of its own; records every event in emit order.
class EventShell {
public:
    EventShell()
        : shell_(builder(), {.on_output = [this](const shell::HeadlessOutput& output) {
                     const auto* event = std::get_if<shell::HeadlessEvent>(&output);
                     if (!event) return;
                     std::lock_guard lock(mutex_);
                     events_.push_back({event->name, boost::json::parse(event->payload_json),
                                        event->payload_json});
                     changed_.notify_all();
                 }}) {
        EXPECT_TRUE(shell_.start().has_value());
    }

    shell::AppHandle app() const { return shell_.app(); }

    // Waits until `count` events have arrived (or 10 s) and gives every event so far.
    std::vector<Event> wait_for(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
        return {events_.begin(), events_.end()};
    }
    std::vector<Event> events() {
        std::lock_guard lock(mutex_);
        return {events_.begin(), events_.end()};
    }

private:
    static shell::Builder builder() {
        shell::Builder b;
        b.setup([](shell::AppHandle&) -> std::expected<void, std::string> { return {}; });
        return b;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Event> events_;
    shell::HeadlessShell shell_;  // last: stopped before the records go
};

// The "live:build" payload of a build that ScriptedProvider found.
inline boost::json::value scripted_build(std::string_view key, std::string_view position,
                                         std::string_view role, bool inferred = false) {
    return {{"championKey", key},
            {"position", position},
            {"inferredRole", inferred},
            {"lookup",
             {{"status", "found"},
              {"champion", {{"key", key}, {"name", key}}},
              {"role", role},
              {"source", {{"providerLabel", "Scripted"}}},
              {"items", boost::json::object()},
              {"skills", boost::json::object()}}},
            {"error", nullptr}};
}

// The event names in order.
inline std::vector<std::string> names(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
}

// Runs `task` on a fresh io_context to its end and gives its result.
template <class T>
T run_task(boost::asio::awaitable<T> task) {
    boost::asio::io_context io;
    auto future = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
    io.run();
    return future.get();
}

}  // namespace qf::test
