#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build_data/opgg/mcp_client.hpp"
#include "test_json.hpp"

namespace qf::opgg {
namespace {

using testing::json_of;

std::string serialized(const std::vector<boost::json::value>& messages) {
    boost::json::array array(messages.begin(), messages.end());
    return boost::json::serialize(array);
}

TEST(EventStream, EventsFieldsAndLineEndings) {
    struct Case {
        const char* body;
        const char* messages;
    };
    const Case cases[] = {
        // A notification first, then the reply; event, id and comment lines have no effect.
        {"event: message\nid: 1\ndata: {\"method\":\"n\"}\n\n: comment\ndata: "
         "{\"id\":1,\"result\":{}}\n\n",
         R"([{"method":"n"},{"id":1,"result":{}}])"},
        {"data:{\"a\":1}\n\n", R"([{"a":1}])"},
        {"data: {\"a\":1}\n\n", R"([{"a":1}])"},
        // Two blanks: one stays, which JSON does not mind; a text shows it.
        {"data:  \" x\"\n\n", R"([" x"])"},
        {"data: \"x\"\n\n", R"(["x"])"},
        {"data: [1,\ndata: 2]\n\n", "[1,2]"},                       // joined with "\n"
        {"data: not json\n\ndata: {\"b\":2}\n\n", R"([{"b":2}])"},  // unreadable event dropped
        {"data: {\"c\":3}", R"([{"c":3}])"},                        // no final blank line
        {"data: {\"d\":4}\r\n\r\ndata: {\"e\":5}\r\n", R"([{"d":4},{"e":5}])"},
        {"data: {\"f\":6}\r\r\n\r\n", R"([{"f":6}])"},  // "\r\n" and one more "\r"
        {"data: {\"g\":\ndata:7}\n", R"([{"g":7}])"},
        {"Data: {\"h\":8}\n\n", "[]"},
        {"data: \n\n\n", "[]"},
        {"", "[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serialized(read_event_stream(c.body)), c.messages) << c.body;
}

TEST(EventStream, CarriageReturnInsideDataLineIsKeptButTrimmed) {
    // "\r" only goes at the end of a line; a stream split by bare "\r" is one line.
    EXPECT_EQ(serialized(read_event_stream("data: 1\rdata: 2\n\n")), "[]");
}

TEST(PickReply, FirstWithResultOrErrorWhateverItsId) {
    const auto messages =
        json_of(R"([1, {"method":"x"}, {"id":99,"error":{"code":1}}, {"id":1,"result":2}])")
            .as_array();
    const auto reply =
        pick_reply(std::vector<boost::json::value>(messages.begin(), messages.end()));
    ASSERT_TRUE(reply);
    EXPECT_EQ(boost::json::value(*reply), json_of(R"({"id":99,"error":{"code":1}})"));
    const std::vector<boost::json::value> none{json_of(R"({"jsonrpc":"2.0"})"), json_of("null")};
    EXPECT_FALSE(pick_reply(none));
    EXPECT_TRUE(pick_reply(std::vector{json_of(R"({"result":null})")}));
}

TEST(ToolText, JoinsTextItems) {
    EXPECT_EQ(
        tool_text(json_of(R"({"content":[{"type":"text","text":"a"},{"type":"image","data":"x"},
                                             {"text":7},{"type":"whatever","text":"b"}]})")),
        "a\nb");
    EXPECT_EQ(tool_text(json_of(R"({"content":[{"type":"text","text":""}]})")), "");
    EXPECT_EQ(tool_text(json_of(R"({"content":[{"type":"image"}]})")), std::nullopt);
    EXPECT_EQ(tool_text(json_of(R"({"content":{"text":"a"}})")), std::nullopt);
    EXPECT_EQ(tool_text(json_of(R"("text")")), std::nullopt);
}

TEST(RpcOutcome, ErrorWinsThenResultThenNeither) {
    const McpClient client("http://127.0.0.1:9/mcp", nullptr, "OP.GG");
    const auto outcome = [&](std::string_view reply) {
        return client.rpc_outcome(json_of(reply).as_object());
    };
    auto r = outcome(R"({"error":{"code":-1,"message":"bad tool"},"result":{}})");
    ASSERT_FALSE(r);
    EXPECT_EQ(describe_provider_error(r.error()), "OP.GG reported an error: bad tool");
    r = outcome(R"({"error":{"message":7}})");
    EXPECT_EQ(r.error().detail, "unknown error");
    r = outcome(R"({"error":"text"})");
    EXPECT_EQ(r.error().detail, "unknown error");
    r = outcome(R"({"error":{"message":""}})");
    EXPECT_EQ(r.error().kind, ProviderErrorKind::Upstream);
    EXPECT_EQ(r.error().detail, "");
    r = outcome(R"({"result":null})");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->is_null());
    r = outcome(R"({"id":1})");
    ASSERT_FALSE(r);
    EXPECT_EQ(describe_provider_error(r.error()),
              "OP.GG returned an unexpected response: response carried neither result nor error");
}

TEST(RpcRequest, IdsCountFromOne) {
    McpClient client("http://127.0.0.1:9/mcp", nullptr, "OP.GG");
    const auto first = client.rpc_request("initialize", boost::json::object());
    const auto second = client.rpc_request("tools/call", json_of("[1]"));
    EXPECT_EQ(boost::json::value(first),
              json_of(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"));
    EXPECT_EQ(second.at("id"), json_of("2"));
    EXPECT_TRUE(second.at("id").is_uint64());
}

TEST(ClipBody, ThreeHundredCharacters) {
    const std::string long_body(400, 'a');
    const std::string exact(300, 'a');
    std::string clipped = exact;
    clipped += "\u2026";
    EXPECT_EQ(clip_body(long_body), clipped);
    EXPECT_EQ(clip_body(exact), exact);
    EXPECT_EQ(clip_body("  <html>\n"), "<html>");
}

}  // namespace
}  // namespace qf::opgg
