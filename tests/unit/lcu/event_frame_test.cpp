/*
 * Tests parse_event_frame, which reads one socket text frame as a JSON array of [opcode, topic,
 * payload]. It returns an expected holding an optional event. Frames that are not events come back
 * as success with no value. Malformed JSON, or an event frame without a payload, is a BadResponse
 * error tagged what::event_frame. Also checks which scheme lcu_socket_scheme picks.
 */
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "lcu/event_socket.hpp"

namespace qf::lcu {
namespace {

// Only an array whose first element is the integer 8 counts as an event. Empty or blank text,
// objects, strings, null, other opcodes, and 8 written as a float, a string or a negative are all
// skipped, not errors.
TEST(ParseEventFrame, SkipsWhatIsNotAnEvent) {
    for (std::string_view text :
         {"", " \r\n\t\u3000", "{\"uri\":\"x\"}", "[]", "[5,\"OnJsonApiEvent\"]", "[8.0,\"t\",{}]",
          "[\"8\",\"t\",{}]", "[-8,\"t\",{}]", "[80,\"t\",{}]", "\"text\"", "null", "[null,8]"}) {
        auto frame = parse_event_frame(text);
        ASSERT_TRUE(frame.has_value()) << text << ": " << describe_lcu_error(frame.error());
        EXPECT_FALSE(frame->has_value()) << text;
    }
}

// Once the first element is 8, a missing third element is an error ("no payload"). Text after the
// one JSON value is rejected as trailing characters, with its column.
TEST(ParseEventFrame, Failures) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"[8]", "could not read an event frame out of the League client's response: no payload"},
        {"[8,\"OnJsonApiEvent_lol-champ-select_v1_session\"]",
         "could not read an event frame out of the League client's response: no payload"},
        {"[8,",
         "could not read an event frame out of the League client's response: EOF while parsing a "
         "value at line 1 column 3"},
        {"[8,\"t\",{}] [1]",
         "could not read an event frame out of the League client's response: trailing characters "
         "at line 1 column 12"},
    };
    for (const auto& [text, message] : cases) {
        auto frame = parse_event_frame(text);
        ASSERT_FALSE(frame.has_value()) << text;
        EXPECT_EQ(frame.error().kind, LcuErrorKind::BadResponse);
        EXPECT_EQ(frame.error().what, what::event_frame);
        EXPECT_EQ(describe_lcu_error(frame.error()), message) << text;
    }
    // Not JSON at all: the reader's own text, after the fixed start.
    auto frame = parse_event_frame("hello");
    ASSERT_FALSE(frame.has_value());
    EXPECT_TRUE(
        describe_lcu_error(frame.error())
            .starts_with("could not read an event frame out of the League client's response: "));
}

// Whitespace around the array and elements after the payload are accepted. uri, eventType and data
// come from the payload object, and data is kept as a JSON value.
TEST(ParseEventFrame, ReadsUriTypeAndData) {
    auto frame = parse_event_frame(
        " [8,\"OnJsonApiEvent_lol-champ-select_v1_session\",{\"data\":{\"timer\":{\"phase\":\"BAN_"
        "PICK\"}},"
        "\"eventType\":\"Update\",\"uri\":\"/lol-champ-select/v1/session\"},\"extra\"]\n");
    ASSERT_TRUE(frame.has_value() && frame->has_value());
    EXPECT_EQ((*frame)->uri, "/lol-champ-select/v1/session");
    EXPECT_EQ((*frame)->event_type, "Update");
    EXPECT_EQ(boost::json::serialize((*frame)->data), R"({"timer":{"phase":"BAN_PICK"}})");
}

// A non-object payload, or members of the wrong type, give empty strings and null data instead of
// an error. Data of any JSON type, such as an array, is kept as it is.
TEST(ParseEventFrame, AbsentOrMistypedMembersAreEmpty) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"[8,\"t\",5]", "null"},
        {"[8,\"t\",{\"uri\":7,\"eventType\":null}]", "null"},
        {"[8,\"t\",{\"data\":null,\"eventType\":\"Delete\"}]", "null"},
        {"[8,\"t\",{\"data\":[1,\"x\"]}]", "[1,\"x\"]"},
    };
    for (const auto& [text, data] : cases) {
        auto frame = parse_event_frame(text);
        ASSERT_TRUE(frame.has_value() && frame->has_value()) << text;
        EXPECT_EQ((*frame)->uri, "") << text;
        EXPECT_EQ(boost::json::serialize((*frame)->data), data) << text;
    }
    auto deleted = parse_event_frame("[8,\"t\",{\"data\":null,\"eventType\":\"Delete\"}]");
    EXPECT_EQ((*deleted)->event_type, "Delete");
}

// Only "http", compared without case, maps to plain "ws". Anything else, including an empty string
// or a trailing space, gets "wss".
TEST(LcuSchemes, PlainOnlyForHttpInAnyCase) {
    EXPECT_EQ(lcu_socket_scheme("HtTp"), "ws");
    EXPECT_EQ(lcu_socket_scheme("https"), "wss");
    EXPECT_EQ(lcu_socket_scheme(""), "wss");
    EXPECT_EQ(lcu_socket_scheme("http "), "wss");
}

}  // namespace
}  // namespace qf::lcu
