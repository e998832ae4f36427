// The MCP answer body: the messages of an event stream, the reply among them, and the text of
// its tool result.

#include <cstddef>
#include <cstdint>

#include <boost/json/value.hpp>

#include "build_data/opgg/mcp_client.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto messages = qf::opgg::read_event_stream(qf::fuzz::as_text(data, size));
    const auto reply = qf::opgg::pick_reply(messages);
    if (!reply) return 0;
    QF_FUZZ_CHECK(reply->contains("result") || reply->contains("error"));
    if (const auto* result = reply->if_contains("result")) (void)qf::opgg::tool_text(*result);
    (void)qf::opgg::clip_body(qf::fuzz::as_text(data, size));
    return 0;
}
