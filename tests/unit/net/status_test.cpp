/*
 * Checks reason_phrase, which maps a status code to its registered reason phrase, and status_text,
 * which joins the code and the phrase.
 */
#include "net/status.hpp"

#include <gtest/gtest.h>

namespace qf::net {
namespace {

TEST(ReasonPhrase, FollowsTheIanaRegistry) {
    // Phrases are compared exactly, including the marker in 510's phrase. Codes that are reserved,
    // no longer registered, unassigned or out of range all give the same unknown text.
    const std::vector<std::pair<unsigned, std::string_view>> cases = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {404, "Not Found"},
        {407, "Proxy Authentication Required"},
        {413, "Content Too Large"},
        {416, "Range Not Satisfiable"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Content"},
        {426, "Upgrade Required"},
        {500, "Internal Server Error"},
        {503, "Service Unavailable"},
        {505, "HTTP Version Not Supported"},
        // Registered by RFCs other than 9110.
        {102, "Processing"},
        {103, "Early Hints"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Too Early"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended (OBSOLETED)"},
        {511, "Network Authentication Required"},
        // Reserved as "(Unused)", registered only for a while (104), unassigned, or outside
        // the registry's range.
        {306, "<unknown status code>"},
        {418, "<unknown status code>"},
        {104, "<unknown status code>"},
        {209, "<unknown status code>"},
        {420, "<unknown status code>"},
        {427, "<unknown status code>"},
        {430, "<unknown status code>"},
        {509, "<unknown status code>"},
        {0, "<unknown status code>"},
        {599, "<unknown status code>"},
        {999, "<unknown status code>"},
    };
    for (const auto& [code, phrase] : cases) EXPECT_EQ(reason_phrase(code), phrase) << code;
}

TEST(StatusText, JoinsCodeAndPhrase) {
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(500), "500 Internal Server Error");
    // The code and phrase are joined by one space, and an unknown code still keeps its number, as
    // 799 shows.
    EXPECT_EQ(status_text(799), "799 <unknown status code>");
}

}  // namespace
}  // namespace qf::net
