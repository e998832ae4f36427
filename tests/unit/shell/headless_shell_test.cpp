/*
 * Tests HeadlessShell, which runs a Builder's command handler and setup hook without a window and
 * passes every reply and event to an on_output callback. The Fixture builds a shell with three
 * workers whose output goes into a Recorder, so each test sends requests by id, calls wait_idle
 * and compares the recorded sequence. A handler returns false to refuse a command, or takes the
 * Request and answers at once, later from another executor, or from a spawned coroutine. The tests
 * pin the error texts for refused, unanswered, non-JSON and throwing commands, state registration
 * during setup, and the order of events and replies across threads. They also cover task
 * containment, teardown releasing tasks and states, and folder lookup.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "shell/headless_shell.hpp"

namespace qf::shell {
namespace {

namespace asio = boost::asio;

// Everything the shell handed out, in order.
struct Recorder {
    std::mutex mutex;
    std::vector<HeadlessOutput> outputs;

    // The sink captures this, and Fixture declares recorder before shell so the Recorder is
    // destroyed after the shell that calls it.
    std::function<void(const HeadlessOutput&)> sink() {
        return [this](const HeadlessOutput& o) {
            std::lock_guard lock(mutex);
            outputs.push_back(o);
        };
    }
    // take() returns a copy, so callers can poll it while outputs keep growing.
    std::vector<HeadlessOutput> take() {
        std::lock_guard lock(mutex);
        return outputs;
    }
};

HeadlessReply ok(std::int64_t id, std::string json) { return {id, {true, std::move(json)}}; }
HeadlessReply err(std::int64_t id, std::string_view text) {
    // The error text is serialized as a JSON string, so the expected reply holds it quoted and
    // escaped.
    return {id, {false, boost::json::serialize(boost::json::value(text))}};
}

struct Fixture : ::testing::Test {
    Recorder recorder;
    std::unique_ptr<HeadlessShell> shell;

    void start(CommandHandler handler, SetupHook setup = {}) {
        Builder builder;
        builder.invoke_handler(std::move(handler));
        if (setup) builder.setup(std::move(setup));
        shell = std::make_unique<HeadlessShell>(
            std::move(builder), HeadlessShell::Options{.on_output = recorder.sink(), .workers = 3});
        // A failed ASSERT here only returns from start(); the test body itself keeps running.
        ASSERT_TRUE(shell->start());
    }
};

TEST_F(Fixture, UntakenRequestGetsUnknownCommandText) {
    start([](Request&) { return false; });
    // Names are matched exactly, so a capital letter or a trailing space makes the command
    // unknown.
    shell->request(1, "Source_label", {});
    shell->request(2, "source_label ", {});
    shell->wait_idle();
    EXPECT_EQ(recorder.take(),
              (std::vector<HeadlessOutput>{err(1, "command \"Source_label\" not found"),
                                           err(2, "command \"source_label \" not found")}));
}

TEST_F(Fixture, ImmediateAndTaskRepliesInReplyOrder) {
    std::thread::id main_thread, reply_thread;
    start([&](Request& r) {
        main_thread = std::this_thread::get_id();
        if (r.command() == "later") {
            auto app = r.app();
            // Moving the Request into the posted handler keeps it answerable after the handler
            // returns true, and the answer comes from a worker thread.
            asio::post(app.executor(), [r = std::move(r), &reply_thread] {
                reply_thread = std::this_thread::get_id();
                // The delay makes request 1 answer after request 2, so the recorded order follows
                // answer time, not request order.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                r.ok_json(R"({"a":[1,2.5,null]})");
            });
            return true;
        }
        r.ok(boost::json::value("now"));
        return true;
    });
    shell->request(1, "later", {});
    shell->request(2, "now", {});
    shell->wait_idle();
    EXPECT_EQ(recorder.take(),
              (std::vector<HeadlessOutput>{ok(2, "\"now\""), ok(1, R"({"a":[1,2.5,null]})")}));
    EXPECT_NE(main_thread, reply_thread);
}

TEST_F(Fixture, AnswersOnceAndNeverHangs) {
    start([](Request& r) {
        if (r.command() == "twice") {
            // Only the first answer is sent, and every later ok_json or err returns false.
            EXPECT_TRUE(r.ok_json("1"));
            EXPECT_FALSE(r.ok_json("2"));
            EXPECT_FALSE(r.err("late"));
            return true;
        }
        // The Request is destroyed without an answer, which produces the "ended without an answer"
        // reply.
        if (r.command() == "dropped") return true;  // taken, then let go unanswered
        // The comma operator calls ok_json and then returns true; the broken JSON becomes an error
        // reply.
        if (r.command() == "bad_json") return r.ok_json("{\"a\":"), true;
        // An exception from the handler is reported with the same text as a dropped request.
        if (r.command() == "throws") throw std::runtime_error("boom");
        return false;
    });
    shell->request(1, "twice", {});
    shell->request(2, "dropped", {});
    shell->request(3, "bad_json", {});
    shell->request(4, "throws", {});
    shell->wait_idle();
    EXPECT_EQ(recorder.take(),
              (std::vector<HeadlessOutput>{
                  ok(1, "1"), err(2, "command \"dropped\" ended without an answer"),
                  err(3, "command \"bad_json\" answered with text that is not JSON"),
                  err(4, "command \"throws\" ended without an answer")}));
}

struct Counter {
    // The registered type is looked up by this name, which also appears in the "not registered"
    // error text.
    static constexpr std::string_view state_name = "counter";
    std::atomic<int> value{0};
};
struct Missing {
    static constexpr std::string_view state_name = "missing";
};

TEST_F(Fixture, SetupRegistersStatesBeforeTheFirstCommand) {
    start(
        [](Request& r) {
            if (r.command() == "count") {
                auto counter = r.state<Counter>();
                if (!counter) return r.err(counter.error()), true;
                // Pre-increment on the atomic gives the new value, so the two requests see 1 and
                // then 2.
                r.ok(boost::json::value(++(*counter)->value));
                return true;
            }
            auto missing = r.state<Missing>();
            // Missing is never registered, so the error names both the state and the command that
            // asked for it.
            r.err(missing ? "found" : missing.error());
            return true;
        },
        [](AppHandle& app) -> std::expected<void, std::string> {
            EXPECT_TRUE(app.manage(std::make_shared<Counter>()));
            // A second manage of the same state type is refused.
            EXPECT_FALSE(app.manage(std::make_shared<Counter>()));
            return {};
        });
    shell->request(1, "count", {});
    shell->request(2, "count", {});
    shell->request(3, "other", {});
    shell->wait_idle();
    EXPECT_EQ(recorder.take(),
              (std::vector<HeadlessOutput>{
                  ok(1, "1"), ok(2, "2"),
                  err(3, "state \"missing\" is not registered (needed by command \"other\")")}));
}

TEST_F(Fixture, EventsAndRepliesKeepProductionOrderAcrossThreads) {
    constexpr int threads = 6;
    constexpr int per_thread = 200;
    start([](Request& r) {
        auto app = r.app();
        asio::post(app.executor(), [r = std::move(r)] {
            auto app = r.app();
            // "first" is emitted before any emitter thread starts, so it must come first in the
            // output.
            app.emit("first", std::string("{}"));
            std::vector<std::thread> emitters;
            for (int t = 0; t < threads; ++t) {
                emitters.emplace_back([app, t] {
                    for (int n = 0; n < per_thread; ++n) {
                        app.emit("tick", fmt::format(R"({{"t":{},"n":{}}})", t, n));
                    }
                });
            }
            for (auto& e : emitters) e.join();
            r.ok_json("true");
            app.emit("after", boost::json::value{{"done", true}});
        });
        return true;
    });
    shell->request(7, "burst", {});
    shell->wait_idle();
    // The event after the reply is produced on a worker; let it through.
    for (int i = 0; i < 200 && recorder.take().size() < threads * per_thread + 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto out = recorder.take();
    ASSERT_EQ(out.size(), static_cast<std::size_t>(threads * per_thread + 3));
    EXPECT_EQ(out.front(), HeadlessOutput(HeadlessEvent{"first", "{}"}));
    // The reply and "after" are produced in that order on one thread after every emitter has
    // joined, so they end the sequence.
    EXPECT_EQ(out[out.size() - 2], HeadlessOutput(ok(7, "true")));
    EXPECT_EQ(out.back(), HeadlessOutput(HeadlessEvent{"after", R"({"done":true})"}));
    std::vector<int> next(threads, 0);
    // Ticks from different threads may interleave, but each thread's n values must arrive as 0, 1,
    // 2 and so on.
    for (std::size_t i = 1; i + 2 < out.size(); ++i) {
        const auto& e = std::get<HeadlessEvent>(out[i]);
        ASSERT_EQ(e.name, "tick");
        auto v = boost::json::parse(e.payload_json).as_object();
        auto t = static_cast<int>(v["t"].as_int64());
        EXPECT_EQ(v["n"].as_int64(), next[t]++) << "thread " << t;
    }
}

TEST_F(Fixture, EmitOfTextThatIsNotJsonIsDropped) {
    start([](Request& r) {
        // An event whose payload is not JSON is dropped without affecting later events or the
        // reply.
        r.app().emit("bad", std::string("{nope"));
        r.app().emit("good", std::string("[1]"));
        r.ok_json("null");
        return true;
    });
    shell->request(1, "x", {});
    shell->wait_idle();
    EXPECT_EQ(recorder.take(),
              (std::vector<HeadlessOutput>{HeadlessEvent{"good", "[1]"}, ok(1, "null")}));
}

TEST_F(Fixture, SpawnedTaskFailureIsContained) {
    start([](Request& r) {
        auto app = r.app();
        // The throwing task is spawned first, yet the second task must still answer the request.
        app.spawn([]() -> asio::awaitable<void> {
            throw std::runtime_error("task broke");
            co_return;
        }());
        // A coroutine's inputs are parameters: lambda captures would die with the lambda.
        app.spawn([](Request r) -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor,
                                     std::chrono::milliseconds(5));
            co_await timer.async_wait(asio::use_awaitable);
            r.ok_json("\"survived\"");
        }(std::move(r)));
        return true;
    });
    shell->request(1, "x", {});
    shell->wait_idle();
    EXPECT_EQ(recorder.take(), (std::vector<HeadlessOutput>{ok(1, "\"survived\"")}));
}

TEST_F(Fixture, TasksCanHopToTheBlockingPoolAndBack) {
    start([](Request& r) {
        auto app = r.app();
        app.spawn([](Request r) -> asio::awaitable<void> {
            auto app = r.app();
            // This is the worker's thread id, taken before the hop to the blocking pool.
            auto worker = std::this_thread::get_id();
            // Runs on the blocking pool; the awaiting task resumes on its own executor.
            auto on_pool = []() -> asio::awaitable<std::thread::id> {
                co_return std::this_thread::get_id();
            };
            // on_pool runs on the blocking executor, and this coroutine resumes afterwards on its
            // own executor.
            auto blocking =
                co_await asio::co_spawn(app.blocking_executor(), on_pool, asio::use_awaitable);
            // true means on_pool ran on a different thread than the worker the task started on.
            r.ok(boost::json::value(blocking != worker));
        }(std::move(r)));
        return true;
    });
    shell->request(1, "x", {});
    shell->wait_idle();
    EXPECT_EQ(recorder.take(), (std::vector<HeadlessOutput>{ok(1, "true")}));
}

TEST_F(Fixture, EndingTheShellReleasesParkedTasksAndStates) {
    auto state = std::make_shared<Counter>();
    // The weak_ptr shows whether the shell let go of the state once this test's own shared_ptr is
    // moved away.
    std::weak_ptr<Counter> watch = state;
    start(
        [](Request& r) {
            auto app = r.app();
            app.spawn([](Request r) -> asio::awaitable<void> {
                // The hour-long timer keeps the task and its Request pending when the shell is
                // destroyed.
                asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
                co_await timer.async_wait(asio::use_awaitable);
                r.ok_json("null");
            }(std::move(r)));
            return true;
        },
        [&state](AppHandle& app) -> std::expected<void, std::string> {
            app.manage(std::move(state));
            return {};
        });
    shell->request(1, "parked", {});
    // The pause gives the spawned task time to start and park on its timer.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Destroying the shell must free the parked coroutine and the managed state, and must emit no
    // reply for the abandoned request.
    shell.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(recorder.take().empty());
}

TEST(HeadlessFolders, ConfigFolderFollowsXdg) {
    // No handler is set; this shell is used only to look up folders.
    HeadlessShell shell(Builder{}, {.identifier = "com.quillforge.desktop", .workers = 2});
    auto app = shell.app();
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    std::string saved_xdg = old_xdg ? old_xdg : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/qf-xdg", 1);
    // An absolute XDG_CONFIG_HOME is used as given, with the identifier appended.
    EXPECT_EQ(app.config_dir(), std::filesystem::path("/tmp/qf-xdg/com.quillforge.desktop"));
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    ::setenv("HOME", "/tmp/qf-home", 1);
    // A relative XDG_CONFIG_HOME is ignored, so the path falls back to HOME/.config.
    EXPECT_EQ(app.config_dir(),
              std::filesystem::path("/tmp/qf-home/.config/com.quillforge.desktop"));
    // The earlier XDG_CONFIG_HOME is restored, or the variable is removed if it was unset before.
    if (old_xdg) {
        ::setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    auto resources = app.resource_dir();
    // resource_dir must both resolve and name a directory that exists.
    ASSERT_TRUE(resources);
    EXPECT_TRUE(std::filesystem::is_directory(*resources));
}

}  // namespace
}  // namespace qf::shell
