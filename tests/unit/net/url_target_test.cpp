#include "net/url_target.hpp"
#include "net/header_check.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qf::net::detail {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(UrlTarget, ReadsWhatTheConnectionNeeds) {
    struct Case {
        std::string url;
        bool tls;
        std::string host, port, host_header, target, authority;
    };
    const std::vector<Case> cases = {
        {"https://127.0.0.1:2999/liveclientdata/allgamedata", true, "127.0.0.1", "2999",
         "127.0.0.1:2999", "/liveclientdata/allgamedata", "127.0.0.1:2999"},
        {"http://example.com", false, "example.com", "80", "example.com", "/", "example.com:80"},
        {"HTTPS://Example.com?q=1#frag", true, "Example.com", "443", "Example.com", "/?q=1",
         "Example.com:443"},
        {"https://[::1]:8443/a/b?c", true, "::1", "8443", "[::1]:8443", "/a/b?c", "[::1]:8443"},
        {"https://ddragon.example/cdn//data/en_US/champion.json", true, "ddragon.example", "443",
         "ddragon.example", "/cdn//data/en_US/champion.json", "ddragon.example:443"},
    };
    for (const auto& c : cases) {
        auto t = parse_url_target(c.url, UrlFamily::Http);
        ASSERT_TRUE(t) << c.url << ": " << t.error().detail;
        EXPECT_EQ(t->tls, c.tls) << c.url;
        EXPECT_EQ(t->host, c.host) << c.url;
        EXPECT_EQ(t->port, c.port) << c.url;
        EXPECT_EQ(t->host_header, c.host_header) << c.url;
        EXPECT_EQ(t->target, c.target) << c.url;
        EXPECT_EQ(t->authority, c.authority) << c.url;
        EXPECT_FALSE(t->userinfo) << c.url;
    }
    auto ip = parse_url_target("https://127.0.0.1:1/", UrlFamily::Http);
    EXPECT_TRUE(ip->host_is_ip);
    auto name = parse_url_target("https://localhost:1/", UrlFamily::Http);
    EXPECT_FALSE(name->host_is_ip);

    auto ws = parse_url_target("wss://127.0.0.1:50000/", UrlFamily::WebSocket);
    ASSERT_TRUE(ws);
    EXPECT_TRUE(ws->tls);
    EXPECT_EQ(ws->scheme, "wss");
}

TEST(UrlTarget, TakesUserInfoAsCredentials) {
    auto t = parse_url_target("http://riot:p%40ss@127.0.0.1:1/x", UrlFamily::Http);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->userinfo);
    EXPECT_EQ(t->userinfo->user, "riot");
    EXPECT_EQ(t->userinfo->password, "p@ss");
    EXPECT_EQ(t->host_header, "127.0.0.1:1");
}

TEST(UrlTarget, RefusesWhatItCannotReachWithoutQuotingTheUrl) {
    const std::vector<std::pair<std::string, UrlFamily>> bad = {
        {" https://secret-host.example/?key=secret", UrlFamily::Http},
        {"ftp://secret-host.example/?key=secret", UrlFamily::Http},
        {"wss://secret-host.example/?key=secret", UrlFamily::Http},
        {"https://secret-host.example/?key=secret", UrlFamily::WebSocket},
        {"https:///secret", UrlFamily::Http},
        {"https://secret-host.example:99999/", UrlFamily::Http},
        {"https://secret-host.example:0/", UrlFamily::Http},
        {"/relative/secret", UrlFamily::Http},
        {"", UrlFamily::Http},
    };
    for (const auto& [url, family] : bad) {
        auto t = parse_url_target(url, family);
        ASSERT_FALSE(t) << url;
        EXPECT_EQ(t.error().kind, HttpErrorKind::InvalidUrl) << url;
        EXPECT_THAT(t.error().detail, Not(HasSubstr("secret"))) << url;
    }
}

TEST(HeaderCheck, RefusesNamesAndValuesThatWouldBreakTheHead) {
    EXPECT_TRUE(check_header("mcp-session-id", "abc\tdef \x80\xff"));
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"", "v"},
                                                          {"bad name", "v"},
                                                          {"bad:name", "v"},
                                                          {"x", "a\r\nInjected: 1"},
                                                          {"x", "a\nb"},
                                                          {"x", std::string("a\0b", 3)},
                                                          {"x", "a\x7f"}}) {
        auto r = check_header(name, value);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().kind, HttpErrorKind::InvalidRequest);
        EXPECT_THAT(r.error().detail, Not(HasSubstr("Injected")));
    }
}

// Beast throws std::length_error for a name or value beyond its 16-bit offsets.
TEST(HeaderCheck, RefusesNamesAndValuesLongerThanAFieldHolds) {
    EXPECT_TRUE(check_header("x", std::string(header_size_limit, 'v')));
    EXPECT_TRUE(check_header(std::string(header_size_limit, 'n'), "v"));
    auto value = check_header("Authorization", std::string(header_size_limit + 1, 'v'));
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().kind, HttpErrorKind::InvalidRequest);
    EXPECT_EQ(value.error().detail,
              "the value of header Authorization is 65534 bytes long, over the limit of 65533 "
              "bytes");
    auto name = check_header(std::string(header_size_limit + 1, 'n'), "v");
    ASSERT_FALSE(name);
    EXPECT_EQ(name.error().detail, "a header name is longer than the limit of 65533 bytes");
}

}  // namespace
}  // namespace qf::net::detail
