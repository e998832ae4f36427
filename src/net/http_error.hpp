#pragma once
// Failures of the HTTP and WebSocket clients.

#include <optional>
#include <string>

namespace qf::net {

enum class HttpErrorKind {
    InvalidUrl,      // the URL does not parse, or names no host or an unsupported scheme
    InvalidRequest,  // a header name or value that cannot be sent as given
    Connect,         // the host name did not resolve, or no TCP connection could be made
    Tls,             // the TLS configuration could not be built (detail "TLS setup: ...") or
                     // the handshake failed otherwise than below, e.g. the peer reset it or
                     // offered nothing we accept (detail "TLS handshake with ... failed: ...")
    Untrusted,       // the peer's certificate failed the policy's check (detail "TLS handshake
                     // with ... failed: certificate verify failed: ...")
    Timeout,         // the whole-request (or set-up / close) deadline passed
    Io,              // the connection broke while sending or receiving
    Protocol,        // the peer's answer is not valid HTTP / WebSocket
    TooLarge,        // a response body or WebSocket message exceeds the configured cap
    Redirect,        // a redirect that was asked for could not be followed
    UpgradeRefused,  // the server answered the WebSocket upgrade with another status
    Cancelled,       // the caller cancelled the operation
};

// `detail` describes what failed in words of its own; it may name the scheme, host and port but
// never user-info, path, query or any header value, so it is safe to log.
struct HttpError {
    HttpErrorKind kind;
    std::string detail;
    // The status of the answer when its head had arrived before the failure (a body that was too
    // large or cut short, a refused upgrade); empty otherwise.
    std::optional<unsigned> status;
};

// The message of an error: its detail, which is already a complete sentence fragment such as
// "could not connect to 127.0.0.1:2999: Connection refused".
std::string describe(const HttpError& error);

}  // namespace qf::net
