/*
 * Checks how a Request reads its JSON arguments and how the shell's error texts quote names. make
 * builds a "fetch_build" request from a JSON object text, with default Reply and AppHandle, so
 * only argument reading is tested. required_string accepts any string, the empty one included, and
 * names the command, the argument and the JSON type it got when the key is missing or not a
 * string; key lookup is case-sensitive. optional_string treats a missing key and null alike as no
 * value. The last tests cover the quoting of names and a Reply with no handle.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "shell/error_texts.hpp"
#include "shell/request.hpp"

namespace qf::shell {
namespace {

// The text must parse to a JSON object, because boost::json's as_object throws on any other kind
// of value; every case text here is an object.
Request make(std::string_view args_json) {
    return Request("fetch_build", boost::json::parse(args_json).as_object(), Reply{}, AppHandle{});
}

TEST(ArgumentReader, RequiredString) {
    struct Case {
        const char* args;
        std::expected<std::string, std::string> want;
    };
    // "Role" with a capital letter counts as missing, so argument names match exactly.
    const Case cases[] = {
        {R"({"role":"top"})", "top"},
        {R"({"role":""})", ""},
        {R"({})",
         std::unexpected("command \"fetch_build\" is missing the required argument \"role\"")},
        {R"({"role":null})",
         std::unexpected(
             "command \"fetch_build\" got null for the argument \"role\", expected a string")},
        {R"({"role":3})",
         std::unexpected(
             "command \"fetch_build\" got a number for the argument \"role\", expected a string")},
        {R"({"role":["top"]})",
         std::unexpected(
             "command \"fetch_build\" got an array for the argument \"role\", expected a string")},
        {R"({"Role":"top"})",
         std::unexpected("command \"fetch_build\" is missing the required argument "
                         "\"role\"")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make(c.args).required_string("role"), c.want) << c.args;
    }
}

TEST(ArgumentReader, OptionalString) {
    using Want = std::expected<std::optional<std::string>, std::string>;
    struct Case {
        const char* args;
        Want want;
    };
    // Only a string, null or a missing key is accepted; any other type is reported with "expected
    // a string or null".
    const Case cases[] = {
        {R"({})", std::optional<std::string>{}},
        {R"({"opponent":null})", std::optional<std::string>{}},
        {R"({"opponent":"Zed"})", std::optional<std::string>{"Zed"}},
        {R"({"opponent":""})", std::optional<std::string>{""}},
        {R"({"opponent":false})",
         std::unexpected("command \"fetch_build\" got a boolean for the argument \"opponent\", "
                         "expected a string or null")},
        {R"({"opponent":{}})",
         std::unexpected("command \"fetch_build\" got an object for the argument \"opponent\", "
                         "expected a string or null")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make(c.args).optional_string("opponent"), c.want) << c.args;
    }
}

// A name is put in double quotes, and a quote or newline inside it is written as a backslash
// escape, while a trailing space is kept as it is.
TEST(ShellTexts, QuoteOutsideNames) {
    EXPECT_EQ(texts::unknown_command("fetch_build "), "command \"fetch_build \" not found");
    EXPECT_EQ(texts::unknown_command("a\"b\n"), "command \"a\\\"b\\n\" not found");
    EXPECT_EQ(texts::state_not_registered("service", "source_label"),
              "state \"service\" is not registered (needed by command \"source_label\")");
    // Without a command name, the parenthesised part about the command is left out.
    EXPECT_EQ(texts::state_not_registered("service"), "state \"service\" is not registered");
    EXPECT_EQ(texts::command_not_allowed("plugin:updater|check", "main"),
              "command \"plugin:updater|check\" is not allowed in window \"main\"");
}

// A default Reply has no handle, so err reports failure by returning false and the reply never
// counts as answered.
TEST(Reply, EmptyHandleAnswersNothing) {
    Reply reply;
    EXPECT_FALSE(reply.valid());
    EXPECT_FALSE(reply.err("x"));
    EXPECT_FALSE(reply.answered());
}

}  // namespace
}  // namespace qf::shell
