// Host names looked up through a seam that stands in for the name server: names beginning with
// "hang" never answer until the test lets them go, "here.test" and the names ending in
// ".here.test" are 127.0.0.1, any other name is unknown. No look-up reaches the system's resolver.
#include "net/name_lookup.hpp"
#include "net/connection.hpp"
#include "net/http_client.hpp"
#include "net/name_resolver.hpp"
#include "net/url_target.hpp"

#include "loopback_server.hpp"
#include "support.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

namespace qf::net {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::HttpServer;
using test::ok;
using test::Reply;
using test::SeenRequest;
using ::testing::ElementsAre;

class NameServer {
public:
    ~NameServer() { release(); }

    NameLookup lookup() {
        return [state = state_](const std::string& host,
                                const std::string& port) -> NameLookupResult {
            std::unique_lock lock(state->mutex);
            ++state->calls[host];
            state->peak = std::max(state->peak, ++state->running);
            state->changed.notify_all();
            if (host.starts_with("hang"))
                state->changed.wait(lock, [&] { return state->released; });
            --state->running;
            if (host != "here.test" && !host.ends_with(".here.test"))
                return std::unexpected(asio::error::host_not_found);
            return Endpoints{asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                                     static_cast<unsigned short>(std::stoi(port)))};
        };
    }

    // Lets every hanging look-up answer (as unknown).
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

    // Waits until a look-up of `host` has begun.
    void wait_called(const std::string& host) const {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->calls.contains(host); });
    }

    int calls(const std::string& host) const {
        std::lock_guard lock(state_->mutex);
        return state_->calls.contains(host) ? state_->calls.at(host) : 0;
    }
    int peak() const {
        std::lock_guard lock(state_->mutex);
        return state_->peak;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::map<std::string, int> calls;
        int running = 0;
        int peak = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

std::string url(const std::string& host, unsigned short port) {
    return "http://" + host + ":" + std::to_string(port) + "/";
}

// Runs `op` on a strand of `io`, which this thread alone runs: first up to the look-up of
// `host`, then `meanwhile` as one handler on that strand, then to the end. What holds a strand
// of `io` must be made after it.
template <class Result, class Meanwhile>
std::optional<Result> run_around_lookup(asio::io_context& io, NameServer& names,
                                        const std::string& host,
                                        std::function<asio::awaitable<Result>()> op,
                                        Meanwhile meanwhile,
                                        asio::cancellation_signal* cancel = nullptr) {
    auto strand = asio::make_strand(io);
    std::optional<Result> result;
    auto done = [&](std::exception_ptr e, Result r) {
        if (e) std::rethrow_exception(e);
        result = std::move(r);
    };
    if (cancel) {
        asio::co_spawn(strand, op(), asio::bind_cancellation_slot(cancel->slot(), done));
    } else {
        asio::co_spawn(strand, op(), done);
    }
    io.poll();
    names.wait_called(host);
    asio::post(strand, meanwhile);
    io.run();
    return result;
}

TEST(NameLookup, ALoopbackRequestCompletesWhileAnotherNameHangs) {
    NameServer names;
    HttpServer server([](const SeenRequest&) { return ok(); });
    struct Fast {
        std::string what;
        std::chrono::steady_clock::duration took;
    };
    auto fast =
        test::run_client([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<Fast>> {
            using namespace asio::experimental::awaitable_operators;
            HttpClientOptions options;
            options.timeout = 10s;
            options.name_lookup = names.lookup();
            auto client = *HttpClient::create(ex, options);
            auto others = [&]() -> asio::awaitable<std::vector<Fast>> {
                while (names.calls("hang.test") == 0)
                    co_await asio::steady_timer(ex, 2ms).async_wait(asio::use_awaitable);
                std::vector<Fast> out;
                for (const std::string host : {"127.0.0.1", "here.test"}) {
                    const auto start = std::chrono::steady_clock::now();
                    auto r = co_await client->get(url(host, server.port()));
                    out.push_back({r ? host + " " + r->body : describe(r.error()),
                                   test::elapsed_since(start)});
                }
                co_return out;
            };
            // The hanging request is given up once the others are done.
            auto raced = co_await (client->get(url("hang.test", server.port())) || others());
            if (raced.index() == 0) co_return std::vector<Fast>{{"the hanging request ended", {}}};
            co_return std::get<1>(std::move(raced));
        });
    ASSERT_EQ(fast.size(), 2u) << fast[0].what;
    EXPECT_EQ(fast[0].what, "127.0.0.1 hello");
    EXPECT_EQ(fast[1].what, "here.test hello");
    for (const auto& f : fast) EXPECT_LT(f.took, 1s) << f.what;
    // An address is never looked up.
    EXPECT_EQ(names.calls("127.0.0.1"), 0);
}

TEST(NameLookup, ADeadlineThatPassesDuringTheLookUpNamesIt) {
    NameServer names;
    test::SilentServer silent;
    struct Case {
        std::string host;
        std::chrono::milliseconds timeout;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"hang.test", 300ms, "could not resolve hang.test within 300 ms"},
        {"hang.test", 1500ms, "could not resolve hang.test within 1.5 s"},
        // Past the look-up, the wait is for the answer.
        {"here.test", 300ms,
         "no complete answer from here.test:" + std::to_string(silent.port()) + " within 300 ms"},
    };
    for (const auto& c : cases) {
        HttpClientOptions options;
        options.timeout = c.timeout;
        options.name_lookup = names.lookup();
        // Timed from the request on: making the client (its TLS roots) is no part of it.
        using Timed = std::pair<HttpResult, std::chrono::steady_clock::duration>;
        auto [result, took] =
            test::run_client([&](asio::any_io_executor ex) -> asio::awaitable<Timed> {
                auto client = *HttpClient::create(ex, options);
                const auto start = std::chrono::steady_clock::now();
                auto r = co_await client->get(url(c.host, silent.port()));
                co_return Timed{std::move(r), test::elapsed_since(start)};
            });
        ASSERT_FALSE(result) << c.error;
        EXPECT_EQ(result.error().kind, HttpErrorKind::Timeout);
        EXPECT_EQ(describe(result.error()), c.error);
        EXPECT_GE(took, c.timeout - 10ms);
        EXPECT_LT(took, c.timeout + 1s);
    }
}

TEST(NameLookup, AHangingNameCostsOneThreadAndTheThreadsAreBounded) {
    NameServer names;
    HttpServer server([](const SeenRequest&) { return ok(); });
    constexpr auto threads = static_cast<int>(detail::max_lookup_threads);
    auto outcome = test::run_client(
        [&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
            using namespace asio::experimental::awaitable_operators;
            HttpClientOptions options;
            options.timeout = 300ms;
            options.name_lookup = names.lookup();
            auto client = *HttpClient::create(ex, options);
            auto get = [&](std::string host, std::chrono::milliseconds timeout =
                                                 300ms) -> asio::awaitable<std::string> {
                HttpRequest request;
                request.url = url(host, server.port());
                request.timeout = timeout;
                auto r = co_await client->request(std::move(request));
                co_return r ? host + " " + r->body : describe(r.error());
            };
            std::vector<std::string> out;
            // Requests for one hanging name, together and after each other, wait for one look-up.
            auto [a, b, c] =
                co_await (get("hang-0.test") && get("hang-0.test") && get("hang-0.test"));
            out.insert(out.end(), {a, b, c});
            out.push_back(co_await get("hang-0.test"));
            // Every thread hangs: a further name waits for one of them, an address does not.
            for (int i = 1; i < threads; ++i)
                co_await get("hang-" + std::to_string(i) + ".test", 20ms);
            out.push_back(co_await get("here.test"));
            out.push_back(co_await get("127.0.0.1"));
            // Once the name server answers, the threads are free again.
            names.release();
            for (int tries = 0; tries < 100; ++tries) {
                auto r = co_await client->get(url("here.test", server.port()));
                if (r) {
                    out.push_back("here.test " + r->body);
                    break;
                }
                co_await asio::steady_timer(ex, 10ms).async_wait(asio::use_awaitable);
            }
            co_return out;
        });
    const std::string hanging = "could not resolve hang-0.test within 300 ms";
    EXPECT_THAT(outcome, ElementsAre(hanging, hanging, hanging, hanging,
                                     "could not resolve here.test within 300 ms", "127.0.0.1 hello",
                                     "here.test hello"));
    EXPECT_EQ(names.calls("hang-0.test"), 1);
    EXPECT_EQ(names.peak(), threads);
}

// The deadline's cancellation reaches a request that waits for its look-up, and the look-up's
// answer is posted to the request's strand before the cancelled wait resumes: the cancellation
// still wins, so the request cannot go on past its deadline.
TEST(NameLookup, ACancellationWinsOverAnAnswerPostedBeforeTheWaitResumes) {
    NameServer names;
    detail::NameResolver resolver(names.lookup());
    asio::io_context io(1);
    asio::io_context probe_io(1);
    asio::cancellation_signal cancel;
    auto result = run_around_lookup<NameLookupResult>(
        io, names, "hang.here.test", [&] { return resolver.resolve("hang.here.test", "80"); },
        [&] {
            cancel.emit(asio::cancellation_type::terminal);
            names.release();
            // A second request for the name either waits for the same look-up or starts one once
            // it has answered; either way, when it has its answer the first request's answer has
            // been posted, behind this handler and ahead of the cancelled wait's completion.
            asio::co_spawn(probe_io, resolver.resolve("hang.here.test", "80"), asio::detached);
            probe_io.run();
        },
        &cancel);
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result) << "the look-up's answer was taken";
    EXPECT_EQ(result->error(), asio::error::operation_aborted);
}

// A connection given up while its name is looked up (the socket does not exist yet) opens
// nothing, even when the look-up answers afterwards and no cancellation reaches it.
TEST(NameLookup, AConnectionGivenUpDuringItsLookUpOpensNothing) {
    NameServer names;
    detail::NameResolver resolver(names.lookup());
    HttpServer server([](const SeenRequest&) { return ok(); });
    const auto target =
        *detail::parse_url_target(url("hang.here.test", server.port()), detail::UrlFamily::Http);
    asio::io_context io(1);
    std::optional<detail::Connection> conn;
    auto opened = run_around_lookup<std::expected<void, HttpError>>(
        io, names, "hang.here.test",
        [&]() -> asio::awaitable<std::expected<void, HttpError>> {
            conn.emplace(detail::Strand(co_await asio::this_coro::executor),
                         detail::pool_key(target), nullptr);
            co_return co_await detail::open_connection(*conn, resolver, target, true);
        },
        [&] {
            conn->abort();
            names.release();
        });
    ASSERT_TRUE(opened);
    EXPECT_FALSE(*opened) << "connected";
    EXPECT_FALSE(conn->open);
    EXPECT_EQ(server.connections(), 0u);
}

// Whatever a look-up function throws is an error answer for every request waiting for it; the
// next request for the name looks it up again.
TEST(NameLookup, ALookUpThatThrowsAnswersItsWaitersWithAnError) {
    struct Case {
        std::string host;
        std::function<void()> raise;
        boost::system::error_code error;
    };
    const std::vector<Case> cases = {
        {"hang-memory.here.test", [] { throw std::bad_alloc(); }, asio::error::no_memory},
        {"hang-logic.here.test", [] { throw std::logic_error("broken"); },
         asio::error::no_recovery},
        {"hang-odd.here.test", [] { throw 7; }, asio::error::no_recovery},
    };
    for (const auto& c : cases) {
        NameServer names;
        // The first look-up waits for the test, then throws; later ones answer.
        auto first = std::make_shared<std::atomic<bool>>(true);
        detail::NameResolver resolver(
            [&c, first, inner = names.lookup()](const std::string& host, const std::string& port) {
                auto answer = inner(host, port);
                if (first->exchange(false)) c.raise();
                return answer;
            });
        asio::io_context io(1);
        auto outcome = run_around_lookup<std::vector<std::string>>(
            io, names, c.host,
            [&]() -> asio::awaitable<std::vector<std::string>> {
                using namespace asio::experimental::awaitable_operators;
                auto text = [](const NameLookupResult& r) {
                    return r ? std::string("found") : r.error().message();
                };
                auto [a, b] =
                    co_await (resolver.resolve(c.host, "80") && resolver.resolve(c.host, "80"));
                auto again = co_await resolver.resolve(c.host, "80");
                co_return std::vector<std::string>{text(a), text(b), text(again)};
            },
            [&] { names.release(); });
        ASSERT_TRUE(outcome) << c.host;
        EXPECT_THAT(*outcome, ElementsAre(c.error.message(), c.error.message(), "found")) << c.host;
        EXPECT_EQ(names.calls(c.host), 2) << c.host;
    }
}

TEST(NameLookup, TheSystemLookUpGivesTheAddressAndPort) {
    // Numeric hosts: getaddrinfo answers them without asking a name server.
    auto v4 = system_name_lookup("127.0.0.1", "2999");
    ASSERT_TRUE(v4) << v4.error().message();
    ASSERT_EQ(v4->size(), 1u);
    EXPECT_EQ((*v4)[0], asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 2999));
    auto v6 = system_name_lookup("::1", "443");
    ASSERT_TRUE(v6) << v6.error().message();
    ASSERT_EQ(v6->size(), 1u);
    EXPECT_EQ((*v6)[0], asio::ip::tcp::endpoint(asio::ip::make_address("::1"), 443));
}

}  // namespace
}  // namespace qf::net
