// The updater's streamed download against loopback hosts: redirects (https to https only), the
// body cap, statuses outside 2xx, a failing sink, a stall, a trickle and interim answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "loopback_server.hpp"
#include "net/download.hpp"
#include "test_pki.hpp"

namespace qf::net {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;
using test::Reply;
using test::SeenRequest;
using ::testing::HasSubstr;

struct Outcome {
    std::expected<DownloadResult, HttpError> result;
    std::string body;
    std::size_t pieces = 0;
};

// Runs one download on an io_context of its own.
Outcome download(const std::string& url, DownloadOptions options,
                 std::optional<std::size_t> fail_after = std::nullopt) {
    boost::asio::io_context io;
    auto downloader = Downloader::create(io.get_executor(), std::move(options));
    EXPECT_TRUE(downloader);
    Outcome out{std::unexpected(HttpError{HttpErrorKind::Cancelled, "", std::nullopt}), "", 0};
    DownloadSink sink = [&out,
                         fail_after](std::string_view piece) -> std::expected<void, std::string> {
        if (fail_after && out.body.size() >= *fail_after) return std::unexpected("disk full");
        out.body.append(piece);
        ++out.pieces;
        return {};
    };
    auto done = boost::asio::co_spawn(
        io, (*downloader)->get(url, {{"Accept", "application/octet-stream"}}, std::move(sink)),
        boost::asio::use_future);
    io.run();
    out.result = done.get();
    return out;
}

class Download : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ca_ = new test::TestCa("quillforge download test CA");
        issued_ = new test::Issued(ca_->issue({}));
    }
    static void TearDownTestSuite() {
        delete issued_;
        delete ca_;
    }
    static test::ServerTls tls() { return {issued_->cert_pem, issued_->key_pem, "", ""}; }
    static DownloadOptions options() {
        DownloadOptions o;
        o.tls = TlsPolicy::system_roots_with_extra_roots(ca_->pem());
        return o;
    }
    static inline test::TestCa* ca_ = nullptr;
    static inline test::Issued* issued_ = nullptr;
};

TEST_F(Download, FollowsHttpsRedirectsToHttpsOnlyAndStreamsTheBody) {
    const std::string body(300 * 1024, 'q');  // several pieces
    HttpServer target([&](const SeenRequest&) { return Reply{.body = body}; }, tls());
    HttpServer http_target([&](const SeenRequest&) { return Reply{.body = body}; });
    HttpServer origin(
        [&](const SeenRequest& r) {
            const auto to = r.target == "/plain" ? http_target.url("/file") : target.url("/file");
            return Reply{.status = 302, .headers = {{"Location", to}}};
        },
        tls());

    auto followed = download(origin.url("/file"), options());
    ASSERT_TRUE(followed.result) << describe(followed.result.error());
    EXPECT_EQ(followed.result->status, 200u);
    EXPECT_EQ(followed.result->bytes, body.size());
    EXPECT_EQ(followed.body, body);
    EXPECT_GT(followed.pieces, 1u);
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_EQ(target.requests()[0].header("accept"), "application/octet-stream");

    auto refused = download(origin.url("/plain"), options());
    ASSERT_FALSE(refused.result);
    EXPECT_EQ(refused.result.error().kind, HttpErrorKind::Redirect);
    EXPECT_THAT(refused.result.error().detail, HasSubstr("does not lead from https to https"));
    EXPECT_TRUE(http_target.requests().empty());

    auto options_limited = options();
    options_limited.redirect_limit = 0;
    auto too_many = download(origin.url("/file"), options_limited);
    ASSERT_FALSE(too_many.result);
    EXPECT_EQ(too_many.result.error().kind, HttpErrorKind::Redirect);
}

TEST_F(Download, EndsAtTheCapAStatusASinkErrorOrAStall) {
    HttpServer host([](const SeenRequest& r) {
        if (r.target == "/big") return Reply{.body = std::string(11, 'x')};
        if (r.target == "/big-chunked") return Reply{.body = std::string(11, 'x'), .chunked = true};
        if (r.target == "/stall") return Reply{.body = "abc", .stall_after_head = true};
        if (r.target == "/ok") return Reply{.body = std::string(200 * 1024, 'y')};
        return Reply{.status = 404, .body = "not found"};
    });
    auto capped = options();
    capped.body_limit = 10;
    for (const char* path : {"/big", "/big-chunked"}) {
        auto big = download(host.url(path), capped);
        ASSERT_FALSE(big.result) << path;
        EXPECT_EQ(big.result.error().kind, HttpErrorKind::TooLarge) << path;
        EXPECT_THAT(describe(big.result.error()),
                    HasSubstr("is larger than the limit of 10 bytes"));
    }

    auto missing = download(host.url("/missing"), options());
    ASSERT_TRUE(missing.result);
    EXPECT_EQ(missing.result->status, 404u);
    EXPECT_EQ(missing.body, "");  // the error page is not taken for the artefact

    auto full = download(host.url("/ok"), options(), 64 * 1024);
    ASSERT_FALSE(full.result);
    EXPECT_EQ(full.result.error().kind, HttpErrorKind::Io);
    EXPECT_EQ(full.result.error().detail, "disk full");

    auto quick = options();
    quick.progress_floor = {.bytes = 1, .window = 200ms};
    const auto started = std::chrono::steady_clock::now();
    auto stalled = download(host.url("/stall"), quick);
    ASSERT_FALSE(stalled.result);
    EXPECT_EQ(stalled.result.error().kind, HttpErrorKind::Timeout);
    EXPECT_EQ(describe(stalled.result.error()),
              host.url("").substr(7) + " sent nothing for 200 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    // A host that accepts the connection and says nothing is given up the same way.
    test::SilentServer silent;
    auto quiet = download("http://127.0.0.1:" + std::to_string(silent.port()) + "/x", quick);
    ASSERT_FALSE(quiet.result);
    EXPECT_EQ(quiet.result.error().kind, HttpErrorKind::Timeout);
    // Over TLS the handshake it never answers is part of the connection.
    auto hasty = options();
    hasty.connect_timeout = 200ms;
    auto unanswered = download("https://127.0.0.1:" + std::to_string(silent.port()) + "/x", hasty);
    ASSERT_FALSE(unanswered.result);
    EXPECT_EQ(describe(unanswered.result.error()),
              "could not connect to 127.0.0.1:" + std::to_string(silent.port()) + " within 200 ms");

    // A host name longer than a header can hold is refused before it is looked up.
    auto long_host = download("https://" + std::string(65'534, 'h') + "/x", options());
    ASSERT_FALSE(long_host.result);
    EXPECT_EQ(long_host.result.error().kind, HttpErrorKind::InvalidRequest);
    EXPECT_THAT(describe(long_host.result.error()), HasSubstr("the value of header Host is"));
}

// A host that sends its answer a little at a time: the whole transfer takes longer than the
// floor's window, but no pause does.
TEST_F(Download, ASlowButSteadyHostIsServedToTheEnd) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string body = "0123456789";
    std::thread host([&] {
        const int conn = ::accept(listener, nullptr, nullptr);
        char request[4096];
        (void)::recv(conn, request, sizeof request, 0);
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
        (void)::send(conn, head.data(), head.size(), MSG_NOSIGNAL);
        for (char c : body) {
            std::this_thread::sleep_for(60ms);
            (void)::send(conn, &c, 1, MSG_NOSIGNAL);
        }
        ::close(conn);
    });
    auto slow = options();
    slow.progress_floor = {.bytes = 1, .window = 250ms};
    const auto started = std::chrono::steady_clock::now();
    auto steady =
        download("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a", slow);
    host.join();
    ::close(listener);
    ASSERT_TRUE(steady.result) << describe(steady.result.error());
    EXPECT_EQ(steady.body, body);
    EXPECT_GT(std::chrono::steady_clock::now() - started, slow.progress_floor.window);
}

// The progress floor: a host that trickles is given up once a window passes with less than the
// floor, while one that is slow but steady is served however long the whole transfer takes.
// Interim answers are no progress toward it: 103 Early Hints over and over, however many bytes
// they hold, fall below it too, while two before the answer are passed over.
TEST_F(Download, ATrickleFallsBelowTheFloorWhileASteadyHostIsServed) {
    const std::string body(1280, 's');
    HttpServer host([&](const SeenRequest& r) {
        if (r.target == "/trickle") return Reply{.body = body, .pace = test::Pace{1, 500ms}};
        if (r.target == "/silent") return Reply{.stall = true};
        if (r.target == "/hints")  // about 11 KiB a second, for ever
            return Reply{.interim = test::Interim{.count = 0, .pause = 100ms}};
        if (r.target == "/slow-hints")
            return Reply{.interim = test::Interim{.count = 0, .pause = 700ms}};
        if (r.target == "/hinted")
            return Reply{.body = body, .interim = test::Interim{.count = 2, .pause = 50ms}};
        return Reply{.body = body, .pace = test::Pace{32, 50ms}};  // 640 bytes a second
    });
    auto floored = options();
    floored.progress_floor = {.bytes = 64, .window = 1s};
    const auto authority = host.url("").substr(7);

    const auto started = std::chrono::steady_clock::now();
    auto steady = download(host.url("/steady"), floored);
    ASSERT_TRUE(steady.result) << describe(steady.result.error());
    EXPECT_EQ(steady.body, body);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * floored.progress_floor.window);

    auto hinted = download(host.url("/hinted"), floored);
    ASSERT_TRUE(hinted.result) << describe(hinted.result.error());
    EXPECT_EQ(hinted.result->status, 200u);
    EXPECT_EQ(hinted.body, body);

    // The floor runs from the request on: an answer that does not come falls below it too.
    for (const char* path : {"/trickle", "/silent", "/hints", "/slow-hints"}) {
        const auto asked = std::chrono::steady_clock::now();
        auto trickled = download(host.url(path), floored);
        const auto took = std::chrono::steady_clock::now() - asked;
        ASSERT_FALSE(trickled.result) << path;
        EXPECT_EQ(trickled.result.error().kind, HttpErrorKind::Timeout) << path;
        EXPECT_EQ(describe(trickled.result.error()), authority + " sent less than 64 bytes in 1 s")
            << path;
        EXPECT_GE(took, floored.progress_floor.window) << path;
        EXPECT_LT(took, 10s) << path;
        EXPECT_EQ(trickled.body.empty(), path != std::string_view("/trickle")) << path;
    }
}

}  // namespace
}  // namespace qf::net
