// The MCP client against the official MCP TypeScript SDK's Streamable HTTP server.

#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build_data/opgg/mcp_client.hpp"
#include "build_data/opgg/opgg_provider.hpp"
#include "support.hpp"

namespace qf::opgg {
namespace {

using testing::SdkPeer;
using testing::TestRuntime;
namespace json = boost::json;

using testing::analysis_tool;
using testing::matchup_tool;
using testing::outcome_text;

class SdkTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (auto why = SdkPeer::missing_reason()) GTEST_SKIP() << *why;
        peer_.emplace();
    }

    bool json_answers() const { return GetParam(); }
    McpClient client() {
        return McpClient(peer_->endpoint(json_answers()), rt_.http_client(), "OP.GG");
    }

    static std::vector<json::object> messages(const json::array& log, std::string_view method) {
        std::vector<json::object> found;
        for (const auto& entry : log)
            if (entry.at("method") == json::value(method)) found.push_back(entry.as_object());
        return found;
    }

    TestRuntime rt_;
    std::optional<SdkPeer> peer_;
};

TEST_P(SdkTest, FreshClientHandshakeThenToolCalls) {
    auto mcp = client();
    const auto args = analysis_arguments(OpggConfig{}, "Jinx", Role::bottom);

    const auto first = rt_.run(mcp.call_tool_decoded(analysis_tool, args));
    ASSERT_TRUE(first) << outcome_text(first);
    // The real answer arrives as payload notation and comes back decoded.
    EXPECT_EQ(first->at("data").at("summoner_spells"), json::parse(R"({"ids":[4,6]})"));
    const auto second = rt_.run(mcp.call_tool_decoded(analysis_tool, args));
    ASSERT_TRUE(second) << outcome_text(second);
    EXPECT_EQ(*first, *second);

    const auto log = peer_->log();
    ASSERT_EQ(log.size(), 4u) << json::serialize(log);
    for (const auto& entry : log) {
        EXPECT_EQ(entry.at("protocolVersion"), "2025-06-18");
        EXPECT_EQ(entry.at("accept"), "application/json, text/event-stream");
        EXPECT_EQ(entry.at("contentType"), "application/json");
    }
    EXPECT_EQ(log[0].at("method"), "initialize");
    EXPECT_EQ(log[0].at("id"), 1);
    EXPECT_TRUE(log[0].at("session").is_null());

    const auto& session = log[1].at("session");
    EXPECT_EQ(log[1].at("method"), "notifications/initialized");
    EXPECT_TRUE(log[1].at("id").is_null());
    ASSERT_TRUE(session.is_string());
    EXPECT_FALSE(session.as_string().empty());

    EXPECT_EQ(log[2].at("method"), "tools/call");
    EXPECT_EQ(log[2].at("id"), 2);
    EXPECT_EQ(log[2].at("session"), session);
    EXPECT_EQ(log[2].at("tool"), json::value(analysis_tool));
    EXPECT_EQ(log[2].at("arguments"), json::value(args));

    EXPECT_EQ(log[3].at("method"), "tools/call");
    EXPECT_EQ(log[3].at("id"), 3);
    EXPECT_EQ(log[3].at("session"), session);
}

TEST_P(SdkTest, ConcurrentFirstCallsOpenOneSession) {
    auto mcp = client();
    const auto args = analysis_arguments(OpggConfig{}, "Jinx", Role::bottom);
    // A slow handshake, so that the other calls really arrive while it runs.
    peer_->delay_initialize(std::chrono::milliseconds(300));

    std::vector<std::future<McpResult<json::value>>> calls;
    for (int i = 0; i < 10; ++i)
        calls.push_back(boost::asio::co_spawn(
            rt_.executor(), mcp.call_tool_decoded(analysis_tool, args), boost::asio::use_future));
    for (auto& call : calls) {
        const auto r = call.get();
        EXPECT_TRUE(r) << outcome_text(r);
    }

    const auto log = peer_->log();
    ASSERT_EQ(messages(log, "initialize").size(), 1u) << json::serialize(log);
    ASSERT_EQ(messages(log, "notifications/initialized").size(), 1u);
    const auto tool_calls = messages(log, "tools/call");
    ASSERT_EQ(tool_calls.size(), 10u);
    std::vector<std::uint64_t> ids;
    for (const auto& call : tool_calls) {
        EXPECT_EQ(call.at("session"), log[1].at("session"));
        ids.push_back(call.at("id").to_number<std::uint64_t>());
    }
    std::ranges::sort(ids);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_P(SdkTest, ClosedSessionIsRenewedOnce) {
    auto mcp = client();
    const auto args = analysis_arguments(OpggConfig{}, "Jinx", Role::bottom);
    ASSERT_TRUE(rt_.run(mcp.call_tool_decoded(analysis_tool, args)));
    peer_->close_sessions();

    const auto renewed = rt_.run(mcp.call_tool_decoded(analysis_tool, args));
    ASSERT_TRUE(renewed) << outcome_text(renewed);

    const auto log = peer_->log();
    std::vector<std::string> methods;
    for (const auto& entry : log)
        methods.emplace_back(entry.at("method").is_string() ? entry.at("method").as_string() : "");
    EXPECT_EQ(methods, (std::vector<std::string>{"initialize", "notifications/initialized",
                                                 "tools/call", "tools/call", "initialize",
                                                 "notifications/initialized", "tools/call"}))
        << json::serialize(log);
    const auto& old_session = log[1].at("session");
    EXPECT_EQ(log[3].at("session"), old_session);  // answered 404
    EXPECT_TRUE(log[4].at("session").is_null());
    EXPECT_EQ(log[4].at("id"), 4);
    EXPECT_NE(log[5].at("session"), old_session);
    EXPECT_EQ(log[6].at("session"), log[5].at("session"));
    EXPECT_EQ(log[6].at("id"), 5);

    // The renewed session serves the next call without another handshake.
    ASSERT_TRUE(rt_.run(mcp.call_tool_decoded(analysis_tool, args)));
    EXPECT_EQ(messages(peer_->log(), "initialize").size(), 2u);
}

TEST_P(SdkTest, ArgumentsOutsideTheSchemaAreRefusedByTheTool) {
    auto mcp = client();
    auto args = matchup_arguments("Ahri", "Zed", Role::middle);
    ASSERT_TRUE(rt_.run(mcp.call_tool_decoded(matchup_tool, args))) << "the exact arguments pass";
    args["lang"] = "en_US";
    const auto refused = rt_.run(mcp.call_tool_decoded(matchup_tool, args));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ProviderErrorKind::Upstream);
    EXPECT_NE(refused.error().detail.find("Input validation error"), std::string::npos)
        << refused.error().detail;
}

TEST_P(SdkTest, TextAndStructuredAnswers) {
    auto mcp = client();
    peer_->script(
        analysis_tool,
        json::array{json::object{{"text", "Champion not found"}}, json::object{{"text", " 42 "}},
                    json::object{{"structured", json::object{{"data", 1}}}},
                    json::object{{"error", "rate limited"}}});
    const auto args = analysis_arguments(OpggConfig{}, "Ahri", Role::middle);
    auto r = rt_.run(mcp.call_tool_decoded(analysis_tool, args));
    ASSERT_TRUE(r) << outcome_text(r);
    EXPECT_EQ(*r, json::value("Champion not found"));
    r = rt_.run(mcp.call_tool_decoded(analysis_tool, args));
    EXPECT_EQ(*r, json::value(42));
    r = rt_.run(mcp.call_tool_decoded(analysis_tool, args));
    EXPECT_EQ(*r, json::parse(R"({"data":1})"));
    r = rt_.run(mcp.call_tool_decoded(analysis_tool, args));
    ASSERT_FALSE(r);
    EXPECT_EQ(describe_provider_error(r.error()), "OP.GG reported an error: rate limited");
}

TEST_P(SdkTest, UnknownToolIsAnUpstreamError) {
    auto mcp = client();
    const auto r = rt_.run(mcp.call_tool_decoded("no_such_tool", json::object()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ProviderErrorKind::Upstream);
    EXPECT_NE(r.error().detail.find("no_such_tool"), std::string::npos) << r.error().detail;
}

INSTANTIATE_TEST_SUITE_P(Answers, SdkTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Json" : "EventStream"; });

}  // namespace
}  // namespace qf::opgg
