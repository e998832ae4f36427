#pragma once
// The error of one poll of the live game. It never leaves the watcher: it is logged and
// released.

#include <cstdint>
#include <string>
#include <string_view>

namespace qf::live {

enum class LiveClientErrorKind : std::uint8_t {
    UnexpectedStatus,  // status, path: "the live client answered {} for {}"
    UnreadableAnswer,  // what (fixed text), detail:
                       // "could not read {} out of the live client's response: {}"
    Untrusted,         // detail: the peer's certificate was refused, e.g. one of another CA
};

// What an UnreadableAnswer could not read.
namespace what {
inline constexpr std::string_view json_body = "a JSON body";
inline constexpr std::string_view game_data = "the live game data";
}  // namespace what

struct LiveClientError {
    LiveClientErrorKind kind;
    std::uint16_t status = 0;  // UnexpectedStatus
    std::string path;          // UnexpectedStatus
    std::string_view what;     // UnreadableAnswer
    std::string detail;        // UnreadableAnswer, Untrusted

    static LiveClientError unexpected_status(std::uint16_t status, std::string path);
    static LiveClientError unreadable_answer(std::string_view what, std::string detail);
    static LiveClientError untrusted(std::string detail);

    friend bool operator==(const LiveClientError&, const LiveClientError&) = default;
};

// Appends the error's message text.
void describe_live_error(const LiveClientError& error, std::string& out);
std::string describe_live_error(const LiveClientError& error);

}  // namespace qf::live
