/*
 * Makes the three kinds of LiveClientError and writes each as one line of text; each factory fills
 * only the members its kind uses and leaves the rest at their defaults.
 */
#include "live/error.hpp"

#include <iterator>

#include <fmt/format.h>

namespace qf::live {

LiveClientError LiveClientError::unexpected_status(std::uint16_t status, std::string path) {
    return {
        .kind = LiveClientErrorKind::UnexpectedStatus, .status = status, .path = std::move(path)};
}

LiveClientError LiveClientError::unreadable_answer(std::string_view what, std::string detail) {
    // `what` is kept as a view, so it must name text that outlives the error, such as the
    // constants in namespace what.
    return {
        .kind = LiveClientErrorKind::UnreadableAnswer, .what = what, .detail = std::move(detail)};
}

LiveClientError LiveClientError::untrusted(std::string detail) {
    return {.kind = LiveClientErrorKind::Untrusted, .detail = std::move(detail)};
}

void describe_live_error(const LiveClientError& e, std::string& out) {
    auto sink = std::back_inserter(out);
    switch (e.kind) {
        case LiveClientErrorKind::UnexpectedStatus:
            // E.g. status 500 gives "the live client answered 500 for
            // /liveclientdata/allgamedata".
            fmt::format_to(sink, "the live client answered {} for {}", e.status, e.path);
            return;
        case LiveClientErrorKind::UnreadableAnswer:
            fmt::format_to(sink, "could not read {} out of the live client's response: {}", e.what,
                           e.detail);
            return;
        case LiveClientErrorKind::Untrusted:
            fmt::format_to(sink, "the live client is not trusted: {}", e.detail);
            return;
    }
}

std::string describe_live_error(const LiveClientError& error) {
    std::string out;
    describe_live_error(error, out);
    return out;
}

}  // namespace qf::live
