// Host names looked up through a seam that stands in for the name server: names beginning with
// "hang" never answer until the test lets them go, "here.test" is 127.0.0.1, any other name is
// unknown. No look-up reaches the system's resolver.
#include "net/name_lookup.hpp"
#include "net/http_client.hpp"
#include "net/name_resolver.hpp"

#include "loopback_server.hpp"
#include "support.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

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
            if (host != "here.test") return std::unexpected(asio::error::host_not_found);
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
        const auto start = std::chrono::steady_clock::now();
        auto result = test::get_once(options, url(c.host, silent.port()));
        const auto took = test::elapsed_since(start);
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
