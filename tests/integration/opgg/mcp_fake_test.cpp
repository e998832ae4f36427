// The MCP client against a hand-written server, for answers the SDK never gives: batches,
// odd statuses and empty bodies, hand-made event streams, slow and oversized answers.

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "build_data/opgg/mcp_client.hpp"
#include "support.hpp"

namespace qf::opgg {
namespace {

using testing::body_json;
using testing::event_answer;
using testing::FakeServer;
using testing::json_answer;
using testing::mcp_handler;
using testing::method_of;
using testing::TestRuntime;
namespace json = boost::json;
using Response = FakeServer::Response;
using Request = FakeServer::Request;

constexpr std::string_view tool = "lol_get_champion_analysis";

std::string reply_to(const Request& request, std::string_view result_json) {
    return R"({"jsonrpc":"2.0","id":)" + json::serialize(body_json(request).at("id")) +
           R"(,"result":)" + std::string(result_json) + "}";
}

std::string text_result(std::string_view text) {
    return R"({"content":[{"type":"text","text":)" + json::serialize(json::value(text)) + "}]}";
}

class FakeTest : public ::testing::Test {
protected:
    // A client of a fake whose tools/call answers come from `answer`.
    McpResult<json::value> call(std::function<Response(const Request&)> answer,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        server_.emplace(mcp_handler(std::move(answer)));
        client_.emplace(server_->endpoint(), rt_.http_client(timeout), "OP.GG");
        return again();
    }
    McpResult<json::value> again() {
        return rt_.run(client_->call_tool_decoded(tool, json::object()));
    }

    std::size_t count(std::string_view method) const {
        std::size_t n = 0;
        for (const auto& r : server_->requests()) n += method_of(r) == method;
        return n;
    }

    TestRuntime rt_;
    std::optional<FakeServer> server_;
    std::optional<McpClient> client_;
};

std::string answer_text(const McpResult<json::value>& r) {
    return r ? "success: " + json::serialize(*r) : describe_provider_error(r.error());
}

TEST_F(FakeTest, BatchBodyTakesTheFirstReplyWhateverItsId) {
    const auto r = call([](const Request&) {
        return json_answer(R"([{"jsonrpc":"2.0","method":"notifications/message","params":{}},
                               {"jsonrpc":"2.0","id":77,"result":)" +
                           text_result("42") + R"(},
                               {"jsonrpc":"2.0","id":2,"result":)" +
                           text_result("43") + "}]");
    });
    ASSERT_TRUE(r) << answer_text(r);
    EXPECT_EQ(*r, json::value(42));
}

TEST_F(FakeTest, ErrorWinsOverResult) {
    const auto r = call([](const Request& q) {
        return json_answer(R"({"jsonrpc":"2.0","id":)" + json::serialize(body_json(q).at("id")) +
                           R"(,"result":{"content":[]},"error":{"code":-32000,"message":"boom"}})");
    });
    EXPECT_EQ(answer_text(r), "OP.GG reported an error: boom");
}

TEST_F(FakeTest, ToolResultForms) {
    struct Case {
        std::string result;
        std::string expected;  // the answer as JSON, or the error message
    };
    const Case cases[] = {
        {R"({"isError":"true","content":[{"type":"text","text":"Champion not found"}]})",
         R"(success: "Champion not found")"},
        {R"({"isError":true,"content":[{"type":"text","text":"quota"},{"type":"text","text":"exceeded"}]})",
         "OP.GG reported an error: quota\nexceeded"},
        {R"({"isError":true,"content":[]})",
         "OP.GG reported an error: tool lol_get_champion_analysis reported an error"},
        {R"({"structuredContent":null,"content":[{"type":"text","text":"[1, 2]"}]})",
         "success: [1,2]"},
        {R"j({"structuredContent":"class P: a\nP(5)","content":[]})j", R"(success: {"a":5})"},
        {R"({"structuredContent":{"data":{"x":1}},"content":[{"type":"text","text":"ignored"}]})",
         R"(success: {"data":{"x":1}})"},
        {R"({"content":[{"type":"text","text":"\"class P: a\\nP(6)\""}]})", R"(success: {"a":6})"},
        {R"({"content":[{"type":"text","text":"  Not JSON, not notation  "}]})",
         R"(success: "  Not JSON, not notation  ")"},
        {R"({"content":[{"type":"image","data":"AAAA"}]})",
         "OP.GG returned an unexpected response: tool lol_get_champion_analysis returned no "
         "readable content"},
        {R"({})",
         "OP.GG returned an unexpected response: tool lol_get_champion_analysis returned no "
         "readable content"},
        {"7",
         "OP.GG returned an unexpected response: tool lol_get_champion_analysis returned no "
         "readable content"},
    };
    for (const auto& c : cases) {
        const auto r = call([&](const Request& q) { return json_answer(reply_to(q, c.result)); });
        EXPECT_EQ(answer_text(r), c.expected) << c.result;
    }
}

TEST_F(FakeTest, EmptyBodiesAndOddStatuses) {
    struct Case {
        Response response;
        std::string expected;
    };
    const auto accepted =
        "OP.GG returned an unexpected response: server accepted tools/call without answering it";
    const Case cases[] = {
        {Response{.status = 204}, accepted},
        {Response{.status = 200, .headers = {}, .body = "  \r\n\t"}, accepted},
        {Response{.status = 202, .headers = {}, .body = R"({"jsonrpc":"2.0","id":2,"result":{}})"},
         accepted},
        {Response{.status = 500},
         "OP.GG returned an unexpected response: HTTP 500 Internal Server Error with an empty "
         "body"},
        {Response{.status = 799, .headers = {}, .body = " "},
         "OP.GG returned an unexpected response: HTTP 799 <unknown status code> with an empty "
         "body"},
        {Response{.status = 503, .headers = {}, .body = "  Service down\n"},
         "OP.GG returned an unexpected response: HTTP 503 Service Unavailable: Service down"},
        {Response{.status = 200,
                  .headers = {{"content-type", "text/html"}},
                  .body = "<html>nope</html>"},
         "OP.GG returned an unexpected response: unreadable response: <html>nope</html>"},
        {Response{.status = 200,
                  .headers = {{"content-type", "application/json"}},
                  .body = R"({"jsonrpc":"2.0","id":2})"},
         R"(OP.GG returned an unexpected response: unreadable response: {"jsonrpc":"2.0","id":2})"},
    };
    for (const auto& c : cases) {
        const auto r = call([&](const Request&) { return c.response; });
        EXPECT_EQ(answer_text(r), c.expected) << c.response.status;
    }
}

TEST_F(FakeTest, ReadableReplyIsUsedWhateverTheStatus) {
    const auto r = call([](const Request& q) {
        auto answer = json_answer(reply_to(q, text_result("7")));
        answer.status = 500;
        return answer;
    });
    EXPECT_EQ(answer_text(r), "success: 7");
}

TEST_F(FakeTest, LongUnreadableBodyIsClipped) {
    const std::string body(400, 'x');
    const auto r =
        call([&](const Request&) { return Response{.status = 200, .headers = {}, .body = body}; });
    std::string expected =
        "OP.GG returned an unexpected response: unreadable response: " + std::string(300, 'x');
    expected += "\u2026";
    EXPECT_EQ(answer_text(r), expected);
}

TEST_F(FakeTest, HandMadeEventStream) {
    // CRLF lines, an id and a comment, a notification first, one blank after "data:" or none,
    // an event that is no JSON, a reply split over two data lines, no final blank line.
    const auto r = call([](const Request& q) {
        const auto reply = reply_to(q, text_result("class P: a, b\nP(1, 2)"));
        const auto half = reply.find(",\"result\"") + 1;  // between two members
        return event_answer(
            ": keep-alive\r\nid: 1\r\nevent: message\r\n"
            "data:{\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\r\n\r\n"
            "data: not json at all\r\n\r\n"
            "data: " +
            reply.substr(0, half) + "\r\ndata:" + reply.substr(half));
    });
    ASSERT_TRUE(r) << answer_text(r);
    EXPECT_EQ(*r, json::parse(R"({"a":1,"b":2})"));
}

TEST_F(FakeTest, EventStreamIsRecognisedOnlyByItsExactContentType) {
    const auto stream = [](std::string content_type) {
        return [content_type](const Request& q) {
            return Response{.status = 200,
                            .headers = {{"content-type", content_type}},
                            .body = "data: " + reply_to(q, text_result("1")) + "\n\n"};
        };
    };
    EXPECT_EQ(answer_text(call(stream("text/event-stream; charset=utf-8"))), "success: 1");
    EXPECT_TRUE(
        answer_text(call(stream("Text/Event-Stream")))
            .starts_with("OP.GG returned an unexpected response: unreadable response: data: "));
}

TEST_F(FakeTest, InitializeAnswers) {
    // Accepted without an answer: an error, and the session stays closed.
    std::atomic<int> initializes = 0;
    server_.emplace([&](const Request& q) {
        if (method_of(q) == "initialize" && initializes++ == 0) return Response{.status = 202};
        return mcp_handler(
            [](const Request& r) { return json_answer(reply_to(r, text_result("3"))); })(q);
    });
    client_.emplace(server_->endpoint(), rt_.http_client(), "OP.GG");
    EXPECT_EQ(
        answer_text(again()),
        "OP.GG returned an unexpected response: server accepted initialize without answering it");
    EXPECT_EQ(answer_text(again()), "success: 3");
    EXPECT_EQ(count("initialize"), 2u);
    EXPECT_EQ(count("notifications/initialized"), 1u);
}

TEST_F(FakeTest, InitializeErrorAndFailedNotification) {
    std::atomic<int> round = 0;
    server_.emplace([&](const Request& q) {
        const auto method = method_of(q);
        if (method == "initialize" && round == 0) {
            ++round;
            return json_answer(
                R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"unsupported version"}})");
        }
        if (method == "notifications/initialized" && round == 1) {
            ++round;
            return Response{.status = 500};
        }
        return mcp_handler(
            [](const Request& r) { return json_answer(reply_to(r, text_result("4"))); },
            "session-" + std::to_string(round.load()))(q);
    });
    client_.emplace(server_->endpoint(), rt_.http_client(), "OP.GG");
    EXPECT_EQ(answer_text(again()), "OP.GG reported an error: unsupported version");
    EXPECT_EQ(
        answer_text(again()),
        "OP.GG returned an unexpected response: HTTP 500 Internal Server Error with an empty body");
    EXPECT_EQ(answer_text(again()), "success: 4");
    const auto requests = server_->requests();
    // initialize (error), initialize + failed notification, initialize + notification + call.
    ASSERT_EQ(requests.size(), 6u);
    for (const auto& r : requests) {
        if (method_of(r) == "initialize") {
            EXPECT_FALSE(r.header("mcp-session-id"));
        }
    }
    EXPECT_EQ(requests[2].header("mcp-session-id"), "session-1");
    EXPECT_EQ(requests[5].header("mcp-session-id"), "session-2");
}

TEST_F(FakeTest, NoSessionIdMeansNoSessionHeaderAndNo404Renewal) {
    server_.emplace(mcp_handler(
        [](const Request& q) {
            return json_answer(R"({"jsonrpc":"2.0","id":)" +
                                   json::serialize(body_json(q).at("id")) +
                                   R"(,"error":{"code":-32001,"message":"Session not found"}})",
                               404, "");
        },
        ""));
    client_.emplace(server_->endpoint(), rt_.http_client(), "OP.GG");
    EXPECT_EQ(answer_text(again()), "OP.GG reported an error: Session not found");
    for (const auto& r : server_->requests())
        EXPECT_FALSE(r.header("mcp-session-id")) << method_of(r);
    EXPECT_EQ(count("initialize"), 1u);
}

TEST_F(FakeTest, SessionIdThatIsNotPrintableAsciiIsIgnored) {
    server_.emplace(
        mcp_handler([](const Request& q) { return json_answer(reply_to(q, text_result("5"))); },
                    "caf\xC3\xA9"));
    client_.emplace(server_->endpoint(), rt_.http_client(), "OP.GG");
    EXPECT_EQ(answer_text(again()), "success: 5");
    for (const auto& r : server_->requests())
        EXPECT_FALSE(r.header("mcp-session-id")) << method_of(r);
}

TEST_F(FakeTest, ExpiredTwiceEndsAfterOneRenewal) {
    const auto r =
        call([](const Request&) { return Response{.status = 404, .headers = {}, .body = "gone"}; });
    EXPECT_EQ(answer_text(r), "OP.GG returned an unexpected response: session expired");
    EXPECT_EQ(count("initialize"), 2u);
    EXPECT_EQ(count("tools/call"), 2u);
    for (const auto& q : server_->requests()) {
        if (method_of(q) == "tools/call") {
            EXPECT_EQ(q.header("mcp-session-id"), "fake-session");
        }
    }
}

TEST_F(FakeTest, ExpiredOnceIsRenewed) {
    std::atomic<int> calls = 0;
    const auto r = call([&](const Request& q) {
        if (calls++ == 0) return Response{.status = 404};
        return json_answer(reply_to(q, text_result("6")));
    });
    EXPECT_EQ(answer_text(r), "success: 6");
    EXPECT_EQ(count("initialize"), 2u);
    EXPECT_EQ(count("notifications/initialized"), 2u);
}

TEST_F(FakeTest, SlowAnswerIsATransportError) {
    const auto r = call(
        [](const Request& q) {
            auto answer = json_answer(reply_to(q, text_result("1")));
            answer.stall = true;
            return answer;
        },
        std::chrono::milliseconds(200));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ProviderErrorKind::Transport);
    EXPECT_TRUE(answer_text(r).starts_with("OP.GG is not reachable: ")) << answer_text(r);
    EXPECT_NE(answer_text(r).find("200 ms"), std::string::npos) << answer_text(r);
}

TEST_F(FakeTest, OversizedAnswerIsATransportErrorNamingTheCap) {
    const auto r = call([](const Request& q) {
        auto answer =
            json_answer(reply_to(q, text_result(std::string(net::default_body_limit, 'x'))));
        return answer;
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ProviderErrorKind::Transport);
    EXPECT_NE(answer_text(r).find("larger than the limit of 16 MiB"), std::string::npos)
        << answer_text(r);
}

TEST_F(FakeTest, ErrorTextsHideUserInfoQueryAndHeaders) {
    const auto port = net::test::unused_port();
    McpClient client("http://agent:hunter2@127.0.0.1:" + std::to_string(port) + "/mcp?key=s3cr3t",
                     rt_.http_client(), "OP.GG");
    const auto r = rt_.run(client.call_tool_decoded(tool, json::object()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ProviderErrorKind::Transport);
    const auto text = answer_text(r);
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("agent"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;

    // A session id is a header value: it never shows, not even in an error about the answer.
    server_.emplace(
        mcp_handler([](const Request&) { return Response{.status = 500}; }, "sid-secret-123"));
    client_.emplace(server_->endpoint() + "?token=abc", rt_.http_client(), "OP.GG");
    const auto failed = again();
    ASSERT_FALSE(failed);
    EXPECT_EQ(answer_text(failed).find("sid-secret-123"), std::string::npos);
    EXPECT_EQ(answer_text(failed).find("token=abc"), std::string::npos);
}

}  // namespace
}  // namespace qf::opgg
