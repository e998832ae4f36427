/*
 * Builds and renders LcuError values. Each factory fills only the fields its kind uses and leaves
 * the others empty or zero, so the defaulted equality compares errors of one kind by those fields
 * alone. describe_lcu_error turns the kind into one English sentence built from those same fields.
 */
#include "lcu/error.hpp"

#include <iterator>

#include <fmt/format.h>

namespace qf::lcu {

LcuError LcuError::lockfile_unreadable(std::string path, std::string detail) {
    return {.kind = LcuErrorKind::LockfileUnreadable,
            .path = std::move(path),
            .detail = std::move(detail)};
}

LcuError LcuError::lockfile_malformed(std::string path, std::string detail) {
    return {.kind = LcuErrorKind::LockfileMalformed,
            .path = std::move(path),
            .detail = std::move(detail)};
}

// `target` holds the base URL, not a request path, so the message names the endpoint that did not
// answer.
LcuError LcuError::not_answering(std::string target, std::string detail) {
    return {.kind = LcuErrorKind::NotAnswering,
            .target = std::move(target),
            .detail = std::move(detail)};
}

LcuError LcuError::bad_status(std::uint16_t status, std::string path) {
    return {.kind = LcuErrorKind::BadStatus, .path = std::move(path), .status = status};
}

// `what` is kept as a view, so the text it refers to must outlive the error; the fixed texts in
// the `what` namespace do.
LcuError LcuError::bad_response(std::string_view what, std::string detail) {
    return {.kind = LcuErrorKind::BadResponse, .detail = std::move(detail), .what = what};
}

LcuError LcuError::json_bad_response(std::string_view what, const json::ReadError& error) {
    return bad_response(what, json::describe_read_error(error));
}

LcuError LcuError::socket_failed(std::string detail) {
    return {.kind = LcuErrorKind::SocketFailed, .detail = std::move(detail)};
}

// Appends rather than replaces, so a caller can write a prefix into `out` first; BadStatus 403 for
// "/x" appends "the League client answered 403 for /x". A kind outside the enumerators matches no
// case and appends nothing.
void describe_lcu_error(const LcuError& e, std::string& out) {
    auto sink = std::back_inserter(out);
    switch (e.kind) {
        case LcuErrorKind::LockfileUnreadable:
            fmt::format_to(sink, "could not read the League lockfile at {}: {}", e.path, e.detail);
            return;
        case LcuErrorKind::LockfileMalformed:
            fmt::format_to(sink, "the League lockfile at {} is not in the expected format: {}",
                           e.path, e.detail);
            return;
        case LcuErrorKind::NotAnswering:
            fmt::format_to(sink, "the League client is not answering on {}: {}", e.target,
                           e.detail);
            return;
        case LcuErrorKind::BadStatus:
            fmt::format_to(sink, "the League client answered {} for {}", e.status, e.path);
            return;
        case LcuErrorKind::BadResponse:
            fmt::format_to(sink, "could not read {} out of the League client's response: {}",
                           e.what, e.detail);
            return;
        case LcuErrorKind::SocketFailed:
            fmt::format_to(sink, "the champ select event socket failed: {}", e.detail);
            return;
    }
}

// Starts from an empty string, so the result is the message alone.
std::string describe_lcu_error(const LcuError& error) {
    std::string out;
    describe_lcu_error(error, out);
    return out;
}

}  // namespace qf::lcu
