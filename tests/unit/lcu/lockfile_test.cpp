/*
 * Tests parse_lockfile, which splits the text on colons into a name, PID, port, password and
 * protocol, and also tests is_plain_protocol. The name field is not checked. Whitespace around the
 * whole text is trimmed, but the fields themselves are not. Numbers accept one leading plus but no
 * spaces, minus, hex or overflow: the PID fits 32 bits and the port 16 bits. The password must not
 * be empty, while the protocol may be.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "lcu/lockfile.hpp"

namespace qf::lcu {
namespace {

TEST(ParseLockfile, RealFile) {
    // QF_FIXTURES is a path supplied at compile time, and binary mode keeps the file's bytes
    // unchanged.
    std::ifstream in(QF_FIXTURES "/lcu/lockfile_LeagueEnhancer", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    auto lockfile = parse_lockfile(text);
    ASSERT_TRUE(lockfile.has_value()) << lockfile.error();
    EXPECT_EQ(lockfile->pid, 17768u);
    EXPECT_EQ(lockfile->port, 65227);
    EXPECT_EQ(lockfile->password, "yg7m760GVcBV2QotJxg12X");
    EXPECT_EQ(lockfile->protocol, "https");
}

TEST(ParseLockfile, Accepted) {
    const std::pair<std::string_view, Lockfile> cases[] = {
        {"LeagueClient:1:2:pw:https\r\n", {1, 2, "pw", "https"}},
        {"  \t LeagueClient:+1:+65535:pw:\n", {1, 65535, "pw", ""}},
        {":0:1:p w:HTTP", {0, 1, "p w", "HTTP"}},
        {"x:4294967295:0:pw:https", {4294967295u, 0, "pw", "https"}},
    };
    for (const auto& [text, expected] : cases) {
        auto lockfile = parse_lockfile(text);
        ASSERT_TRUE(lockfile.has_value()) << text << ": " << lockfile.error();
        EXPECT_EQ(*lockfile, expected) << text;
    }
}

// The field count is checked first, so empty text is one field. Number errors repeat the raw
// field, so "PID  1" shows the field's own leading space.
TEST(ParseLockfile, Rejected) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "expected 5 colon-separated fields, found 1"},
        {" \n\t ", "expected 5 colon-separated fields, found 1"},
        {"LeagueClient:1:2:pass:word:https", "expected 5 colon-separated fields, found 6"},
        {"LeagueClient:1:2:https", "expected 5 colon-separated fields, found 4"},
        {"LeagueClient: 1:2:pw:https", "PID  1: invalid digit found in string"},
        {"LeagueClient::2:pw:https", "PID : cannot parse integer from empty string"},
        {"LeagueClient:4294967296:2:pw:https",
         "PID 4294967296: number too large to fit in target type"},
        {"LeagueClient:0x1:2:pw:https", "PID 0x1: invalid digit found in string"},
        {"LeagueClient:1:65536:pw:https", "port 65536: number too large to fit in target type"},
        {"LeagueClient:1:-1:pw:https", "port -1: invalid digit found in string"},
        {"LeagueClient:1:+:pw:https", "port +: invalid digit found in string"},
        {"LeagueClient:1:++2:pw:https", "port ++2: invalid digit found in string"},
        {"LeagueClient:1:2::https", "the password field is empty"},
    };
    for (const auto& [text, detail] : cases) {
        auto lockfile = parse_lockfile(text);
        ASSERT_FALSE(lockfile.has_value()) << text;
        EXPECT_EQ(lockfile.error(), detail) << text;
    }
}

// The comparison is exact apart from case; surrounding spaces are not trimmed.
TEST(LockfileProtocol, OnlyHttpInAnyCaseIsPlain) {
    for (auto p : {"http", "HTTP", "Http", "hTtP"}) EXPECT_TRUE(is_plain_protocol(p)) << p;
    for (auto p : {"https", "", "ws", "httpx", "http ", " http"})
        EXPECT_FALSE(is_plain_protocol(p)) << p;
}

}  // namespace
}  // namespace qf::lcu
