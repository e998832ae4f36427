/*
 * Validates one header name and value before they are set on an outgoing message. A failure
 * returns InvalidRequest with a text that names the header but never its value. The checks run in
 * a fixed order, so the first rule that fails decides the message.
 */
#include "net/header_check.hpp"

#include <fmt/format.h>

namespace qf::net::detail {

namespace {

bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // OR-ing 0x20 folds ASCII upper case into lower case, so one range covers both; for example
    // 'A' (0x41) becomes 'a' (0x61).
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::expected<void, HttpError> check_header(std::string_view name, std::string_view value) {
    // An empty name starts out invalid, so it fails as not a token.
    bool token = !name.empty();
    for (unsigned char c : name) token = token && is_token_char(c);
    if (!token) {
        return std::unexpected(HttpError{HttpErrorKind::InvalidRequest,
                                         "a header name is not a valid token", std::nullopt});
    }
    if (name.size() > header_size_limit) {
        return std::unexpected(HttpError{
            HttpErrorKind::InvalidRequest,
            fmt::format("a header name is longer than the limit of {} bytes", header_size_limit),
            std::nullopt});
    }
    if (value.size() > header_size_limit) {
        return std::unexpected(HttpError{
            HttpErrorKind::InvalidRequest,
            fmt::format("the value of header {} is {} bytes long, over the limit of {} bytes", name,
                        value.size(), header_size_limit),
            std::nullopt});
    }
    for (unsigned char c : value) {
        // Bytes from 0x80 up pass; a value holding 0x0D (CR) fails here.
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            return std::unexpected(
                HttpError{HttpErrorKind::InvalidRequest,
                          fmt::format("the value of header {} holds a control character", name),
                          std::nullopt});
        }
    }
    return {};
}

}  // namespace qf::net::detail
