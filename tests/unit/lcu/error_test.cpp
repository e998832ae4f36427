/*
 * Checks the English text that describe_lcu_error builds for each LcuError factory. Each factory's
 * arguments (a path, an address, a status and endpoint, a what tag, or a bare detail) are placed
 * in a fixed sentence. Any detail text is appended unchanged after a colon.
 */
#include <gtest/gtest.h>

#include "lcu/error.hpp"

namespace qf::lcu {
namespace {

TEST(LcuErrorText, EveryKind) {
    const std::pair<LcuError, std::string_view> cases[] = {
        {LcuError::lockfile_unreadable("/x/lockfile", "Permission denied (os error 13)"),
         "could not read the League lockfile at /x/lockfile: Permission denied (os error 13)"},
        {LcuError::lockfile_malformed("/x/lockfile", "the password field is empty"),
         "the League lockfile at /x/lockfile is not in the expected format: the password field is "
         "empty"},
        {LcuError::not_answering("https://127.0.0.1:51234",
                                 "could not connect to 127.0.0.1:51234: Connection refused"),
         "the League client is not answering on https://127.0.0.1:51234: could not connect to "
         "127.0.0.1:51234: "
         "Connection refused"},
        {LcuError::bad_status(500, "/lol-champ-select/v1/session"),
         "the League client answered 500 for /lol-champ-select/v1/session"},
        {LcuError::bad_response(what::json_body, "EOF while parsing a value at line 1 column 0"),
         "could not read a JSON body out of the League client's response: EOF while parsing a "
         "value at line 1 column 0"},
        {LcuError::socket_failed("TLS setup: the embedded League client root holds no certificate"),
         "the champ select event socket failed: TLS setup: the embedded League client root holds "
         "no certificate"},
    };
    // A failing case shows the two strings compared, so the table needs no labels.
    for (const auto& [error, text] : cases) EXPECT_EQ(describe_lcu_error(error), text);
}

// The two-argument overload appends to an existing string instead of replacing it, so a caller can
// write a prefix first.
TEST(LcuErrorText, AppendsToTheSink) {
    std::string out = "quillforge: ";
    describe_lcu_error(LcuError::bad_status(404, "/p"), out);
    EXPECT_EQ(out, "quillforge: the League client answered 404 for /p");
}

}  // namespace
}  // namespace qf::lcu
