// The updater's streamed download against loopback hosts: redirects (https to https only), the
// body cap, statuses outside 2xx, a failing sink and a stall.
#include <chrono>
#include <string>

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
    quick.idle_timeout = 200ms;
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
}

}  // namespace
}  // namespace qf::net
