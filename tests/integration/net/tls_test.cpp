/*
 * Integration tests that run the HTTP client against loopback HTTPS servers and check how each TLS
 * policy judges a peer, how keep-alive connections are reused and how redirects are followed. A
 * process-wide Pki holds a trusted test CA, an untrusted one and a PEM file of the trusted root.
 * Each test issues server certificates from these, starts HttpServer instances and drives the
 * client through test::get_once or test::request_once, which run one coroutine to completion on a
 * fresh io_context. Results are judged by error kind and by the describe() text, so that wording
 * is part of what is tested.
 */
#include "net/http_client.hpp"

#include "loopback_server.hpp"
#include "support.hpp"
#include "test_pki.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qf::net {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::HttpServer;
using test::ok;
using test::Reply;
using test::SeenRequest;
using test::ServerTls;
using ::testing::HasSubstr;

// One CA the tests trust and one they do not, made once for the whole program.
struct Pki {
    test::TestCa trusted{"quillforge test root"};
    test::TestCa stranger{"some other root"};
    test::TempDir dir;
    // Declared last because members are initialised in declaration order: writing the file needs
    // both dir and trusted's PEM to exist already.
    std::filesystem::path trusted_file = dir.write("trusted.pem", trusted.pem());
};

// Built on the first call and shared by every test, so the CAs and the PEM file are made only
// once.
Pki& pki() {
    static Pki p;
    return p;
}

// The two empty fields are the protocol version and cipher suite that KeepsItsOwnProtocolSettings
// fills in; here neither is pinned.
ServerTls server_tls(const test::Issued& issued) {
    return ServerTls{issued.cert_pem, issued.key_pem, {}, {}};
}

// Adds a 2 s timeout to every request, so a stalled handshake ends as an error instead of hanging
// the test.
HttpResult get_once(TlsPolicy policy, const std::string& url) {
    return test::get_once({.tls = std::move(policy), .timeout = 2s}, url);
}

// The leaf was valid from 400 days ago until 30 days ago and names only rclient, while the server
// is reached at 127.0.0.1. It therefore fails every date and name check, so success shows this
// policy checks only that the chain ends at the configured anchor.
TEST(PinnedLocalRoot, TrustsTheAnchorNamedByQuillforgeLocalCaWithoutDateOrNameChecks) {
    // Like the real local client: long expired, issued for another name, no address in it.
    test::LeafSpec spec;
    spec.common_name = "rclient";
    spec.dns_names = {"rclient"};
    spec.ip_addresses = {};
    spec.not_before = -std::chrono::hours(24 * 400);
    spec.not_after = -std::chrono::hours(24 * 30);
    HttpServer server([](const SeenRequest&) { return ok("ok"); },
                      server_tls(pki().trusted.issue(spec)));

    // ScopedEnv takes a pointer, so the path is held in a named local. The variable then names the
    // trusted root's PEM file for the request below.
    const std::string path = pki().trusted_file.string();
    test::ScopedEnv env("QUILLFORGE_LOCAL_CA", &path);
    auto result =
        get_once(TlsPolicy::pinned_local_root(), server.url("/lol-champ-select/v1/session"));
    ASSERT_TRUE(result) << describe(result.error());
    EXPECT_EQ(result->body, "ok");
}

// Three ways the anchor can be missing: a stranger-signed leaf with the trusted anchor configured,
// a trusted-signed leaf with no anchor configured, and a pinned root belonging to the stranger.
// Each must come back as Untrusted, a certificate verdict.
TEST(PinnedLocalRoot, RefusesAChainThatDoesNotEndAtTheAnchor) {
    HttpServer stranger_server([](const SeenRequest&) { return ok("ok"); },
                               server_tls(pki().stranger.issue({})));
    HttpServer trusted_server([](const SeenRequest&) { return ok("ok"); },
                              server_tls(pki().trusted.issue({})));
    {
        const std::string path = pki().trusted_file.string();
        test::ScopedEnv env("QUILLFORGE_LOCAL_CA", &path);
        auto result = get_once(TlsPolicy::pinned_local_root(), stranger_server.url("/"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, HttpErrorKind::Untrusted);
        EXPECT_THAT(describe(result.error()), HasSubstr("certificate verify failed"));
    }
    {
        // Without the variable only the League client's own root is trusted.
        test::ScopedEnv env("QUILLFORGE_LOCAL_CA", nullptr);
        auto result = get_once(TlsPolicy::pinned_local_root(), trusted_server.url("/"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, HttpErrorKind::Untrusted) << describe(result.error());
    }
    {
        // The system's roots never vouch for the local client either.
        auto result =
            get_once(TlsPolicy::pinned_root(pki().stranger.pem()), trusted_server.url("/"));
        // The pinned root here is the stranger's PEM, so the trusted-signed leaf has no anchor it
        // is allowed to end at.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, HttpErrorKind::Untrusted);
    }
}

// Both servers use one certificate and differ only in the TLS 1.2 suite, so the outcome depends
// only on the client's cipher list. The CBC refusal is reported as Tls, not Untrusted, because the
// chain itself would pass.
TEST(PinnedLocalRoot, KeepsItsOwnProtocolSettings) {
    const auto issued = pki().trusted.issue({});
    // TLS 1.2 with a suite outside the local list (CBC) is refused; one inside it is taken.
    HttpServer cbc([](const SeenRequest&) { return ok("ok"); },
                   ServerTls{issued.cert_pem, issued.key_pem, "1.2", "ECDHE-ECDSA-AES128-SHA256"});
    HttpServer gcm(
        [](const SeenRequest&) { return ok("ok"); },
        ServerTls{issued.cert_pem, issued.key_pem, "1.2", "ECDHE-ECDSA-AES128-GCM-SHA256"});
    const auto policy = TlsPolicy::pinned_root(pki().trusted.pem());
    auto refused = get_once(policy, cbc.url("/"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Tls);
    auto taken = get_once(policy, gcm.url("/"));
    EXPECT_TRUE(taken) << describe(taken.error());
}

// A reset during the handshake must be reported as Tls with the socket's error text, so a dropped
// connection is never mistaken for a rejected certificate. The exact message, including the port,
// is asserted.
TEST(PinnedLocalRoot, AHandshakeBrokenOffIsNoRefusedCertificate) {
    test::ResettingServer resetting;
    auto result = get_once(TlsPolicy::pinned_root(pki().trusted.pem()),
                           "https://127.0.0.1:" + std::to_string(resetting.port()) + "/");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpErrorKind::Tls) << describe(result.error());
    EXPECT_EQ(describe(result.error()),
              "TLS handshake with 127.0.0.1:" + std::to_string(resetting.port()) +
                  " failed: Connection reset by peer");
}

// other_name is signed by the trusted CA but names only other.example with no IP entry, so only
// the host check can fail. expired ended a day ago, so only the date check can fail.
TEST(SystemRoots, ChecksTheChainTheHostNameAndTheValidityPeriod) {
    test::LeafSpec other_name;
    other_name.common_name = "other.example";
    other_name.dns_names = {"other.example"};
    other_name.ip_addresses = {};
    test::LeafSpec expired;
    expired.not_before = -std::chrono::hours(48);
    expired.not_after = -std::chrono::hours(24);

    HttpServer good([](const SeenRequest&) { return ok("ok"); },
                    server_tls(pki().trusted.issue({})));
    HttpServer wrong_name([](const SeenRequest&) { return ok("ok"); },
                          server_tls(pki().trusted.issue(other_name)));
    HttpServer stale([](const SeenRequest&) { return ok("ok"); },
                     server_tls(pki().trusted.issue(expired)));

    const auto with_test_root = TlsPolicy::system_roots_with_extra_roots(pki().trusted.pem());
    auto accepted = get_once(with_test_root, good.url("/"));
    EXPECT_TRUE(accepted) << describe(accepted.error());

    struct Case {
        TlsPolicy policy;
        std::string url;
        std::string reason;
    };
    // Plain system roots lack the test CA, so even the good server is refused. Each reason is a
    // substring of the expected describe() text and also labels a failing ASSERT.
    const std::vector<Case> refused = {
        {TlsPolicy::system_roots(), good.url("/"), "certificate verify failed"},
        {with_test_root, wrong_name.url("/"), "mismatch"},
        {with_test_root, stale.url("/"), "expired"},
    };
    for (const auto& c : refused) {
        auto result = get_once(c.policy, c.url);
        ASSERT_FALSE(result) << c.reason;
        EXPECT_EQ(result.error().kind, HttpErrorKind::Untrusted);
        EXPECT_THAT(describe(result.error()), HasSubstr(c.reason));
    }
}

// One client makes five GETs in turn. kept answers normally, so both of its requests share one
// connection. dropping sets drop_after on every reply, so each of its three requests needs a new
// connection. All bodies being ok shows the dropped connection was replaced rather than the
// request failing.
TEST(HttpsKeepAlive, ReusesTheTlsConnectionAndReplacesOneTheServerDropped) {
    const auto issued = pki().trusted.issue({});
    HttpServer kept([](const SeenRequest&) { return ok("ok"); }, server_tls(issued));
    HttpServer dropping(
        [](const SeenRequest&) {
            Reply r = ok("ok");
            r.drop_after = true;
            return r;
        },
        server_tls(issued));
    auto bodies = test::run_client(
        [&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
            HttpClientOptions options;
            options.tls = TlsPolicy::pinned_root(pki().trusted.pem());
            options.timeout = 2s;
            auto client = HttpClient::create(ex, options);
            std::vector<std::string> out;
            for (auto* server : {&kept, &kept, &dropping, &dropping, &dropping}) {
                auto r = co_await (*client)->get(server->url("/"));
                // An error is stored as its description, so the Each matcher shows what went
                // wrong.
                out.push_back(r ? r->body : describe(r.error()));
            }
            co_return out;
        });
    EXPECT_THAT(bodies, ::testing::Each(std::string("ok")));
    EXPECT_EQ(kept.connections(), 1u);
    EXPECT_EQ(dropping.connections(), 3u);
}

// --- redirects (https only) -------------------------------------------------------------------

class Redirects : public ::testing::Test {
protected:
    // issued_ is built first because every HTTPS server uses it. other_ and plain_ come before
    // server_ because route() hands out their URLs. plain_ has no TLS, which makes it the http
    // target for /to-http.
    Redirects()
        : issued_(pki().trusted.issue({})),
          other_(
              [](const SeenRequest& r) {
                  Reply reply;
                  reply.body = "other " + r.method + " " + r.body;
                  return reply;
              },
              server_tls(issued_)),
          plain_([](const SeenRequest&) { return ok("ok"); }),
          server_([this](const SeenRequest& r) { return route(r); }, server_tls(issued_)) {}

    // Maps each target to a reply. /start sends a 302 to the relative /next, which answers final,
    // and /loop redirects to itself. /to-http sends a 301 to the plain server, and the two
    // /to-other targets send absolute URLs on the other HTTPS server. Anything else gets a 404.
    Reply route(const SeenRequest& r) {
        Reply reply;
        auto redirect = [&](unsigned status, std::string location) {
            reply.status = status;
            reply.headers.emplace_back("Location", std::move(location));
        };
        if (r.target == "/start")
            redirect(302, "/next");
        else if (r.target == "/next")
            reply.body = "final";
        else if (r.target == "/to-http")
            redirect(301, plain_.url("/"));
        else if (r.target == "/loop")
            redirect(302, "/loop");
        else if (r.target == "/to-other-307")
            redirect(307, other_.url("/kept"));
        else if (r.target == "/to-other-303")
            redirect(303, other_.url("/seen"));
        else
            reply.status = 404;
        return reply;
    }

    // Each send makes a new client that trusts system roots plus the test CA, so no client state
    // carries over between sends; only the servers' request logs do.
    HttpResult send(HttpRequest request) {
        return test::request_once(
            {.tls = TlsPolicy::system_roots_with_extra_roots(pki().trusted.pem()), .timeout = 2s},
            std::move(request));
    }

    static HttpRequest following(std::string url) {
        HttpRequest r;
        r.url = std::move(url);
        r.redirects.follow_https_only = true;
        return r;
    }

    test::Issued issued_;
    HttpServer other_;
    HttpServer plain_;
    HttpServer server_;
};

// Without following, the 302 is the result and the server logs a single request. The server sent
// Location, and looking it up as location shows header names match regardless of case.
TEST_F(Redirects, AreReturnedAsTheyAreByDefault) {
    HttpRequest request;
    request.url = server_.url("/start");
    auto result = send(request);
    ASSERT_TRUE(result) << describe(result.error());
    EXPECT_EQ(result->status, 302u);
    EXPECT_EQ(result->header("location"), "/next");
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(Redirects, FollowsHttpsToHttpsWhenAsked) {
    auto result = send(following(server_.url("/start")));
    ASSERT_TRUE(result) << describe(result.error());
    EXPECT_EQ(result->status, 200u);
    EXPECT_EQ(result->body, "final");
}

// /to-http must fail before plain_ sees any request, and the error keeps the refused 301. With
// limit 2, /loop is requested once and then followed twice. The third redirect exceeds the limit,
// so the server counts three /loop requests and the error text says more than 2.
TEST_F(Redirects, RefusesHttpsToHttpAndStopsAtTheLimit) {
    auto to_http = send(following(server_.url("/to-http")));
    ASSERT_FALSE(to_http);
    EXPECT_EQ(to_http.error().kind, HttpErrorKind::Redirect);
    EXPECT_EQ(to_http.error().status, 301u);
    EXPECT_TRUE(plain_.requests().empty());

    auto request = following(server_.url("/loop"));
    request.redirects.limit = 2;
    auto looped = send(request);
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().kind, HttpErrorKind::Redirect);
    EXPECT_THAT(describe(looped.error()), HasSubstr("more than 2"));
    const auto seen = server_.requests();
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(), [](const auto& r) { return r.target == "/loop"; }),
        3);
}

// The 307 keeps POST and its body at the other server. The 303 turns the request into a GET with
// an empty body, which is why a trailing space follows GET. The other server, on another port,
// never receives Authorization but does receive Accept, while the first hop carried the
// credentials.
TEST_F(Redirects, CredentialsStayWithTheirHostAndMethodsFollowTheStatus) {
    auto request = following(server_.url("/to-other-307"));
    request.method = boost::beast::http::verb::post;
    request.body = "payload";
    request.basic_auth = BasicAuth{"riot", "secret"};
    request.headers.push_back({"Accept", "application/octet-stream"});
    auto kept = send(request);
    ASSERT_TRUE(kept) << describe(kept.error());
    EXPECT_EQ(kept->body, "other POST payload");

    request.url = server_.url("/to-other-303");
    auto seen = send(request);
    ASSERT_TRUE(seen) << describe(seen.error());
    EXPECT_EQ(seen->body, "other GET ");

    const auto at_other = other_.requests();
    ASSERT_EQ(at_other.size(), 2u);
    for (const auto& r : at_other) {
        EXPECT_EQ(r.header("authorization"), std::nullopt);
        EXPECT_EQ(r.header("accept"), "application/octet-stream");
    }
    EXPECT_EQ(server_.requests().at(0).header("authorization"), "Basic cmlvdDpzZWNyZXQ=");
}

}  // namespace
}  // namespace qf::net
