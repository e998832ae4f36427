#pragma once
// The one error type of the League client watcher: lockfile search, requests, answers and the
// event socket all report through it. No text of it ever holds the lockfile password.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/read_error.hpp"

namespace qf::lcu {

enum class LcuErrorKind : std::uint8_t {
    LockfileUnreadable,  // path, detail
    LockfileMalformed,   // path, detail
    NotAnswering,        // target (the base URL), detail
    BadStatus,           // status, path
    BadResponse,         // what (fixed text), detail
    SocketFailed,        // detail
};

// What a BadResponse could not read; the texts are fixed, so errors refer to them.
namespace what {
inline constexpr std::string_view json_body = "a JSON body";
inline constexpr std::string_view event_frame = "an event frame";
inline constexpr std::string_view session = "the champ select session";
inline constexpr std::string_view champion_key = "a champion key";
}  // namespace what

struct LcuError {
    LcuErrorKind kind;
    std::string path;          // LockfileUnreadable, LockfileMalformed, BadStatus
    std::string target;        // NotAnswering
    std::string detail;        // every kind but BadStatus
    std::string_view what;     // BadResponse
    std::uint16_t status = 0;  // BadStatus

    static LcuError lockfile_unreadable(std::string path, std::string detail);
    static LcuError lockfile_malformed(std::string path, std::string detail);
    static LcuError not_answering(std::string target, std::string detail);
    static LcuError bad_status(std::uint16_t status, std::string path);
    static LcuError bad_response(std::string_view what, std::string detail);
    static LcuError socket_failed(std::string detail);
    // BadResponse with the given fixed what-text and the reader's message (with its position).
    static LcuError json_bad_response(std::string_view what, const json::ReadError& error);

    friend bool operator==(const LcuError&, const LcuError&) = default;
};

// Appends the error's message text, its display form in log lines and status details.
void describe_lcu_error(const LcuError& error, std::string& out);
std::string describe_lcu_error(const LcuError& error);

}  // namespace qf::lcu
