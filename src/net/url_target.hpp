#pragma once
// Internal: what a client needs of a URL to reach its peer.

#include "net/basic_auth.hpp"
#include "net/http_error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qf::net::detail {

struct UrlTarget {
    bool tls = false;
    bool host_is_ip = false;
    std::string scheme;  // lower case: http, https, ws or wss
    std::string host;    // for resolving, SNI and the certificate check (IPv6 without brackets)
    std::string port;    // decimal; the scheme's default when the URL names none
    std::string host_header;  // the URL's host, with ":port" when the URL names one
    std::string target;       // path and query, "/" when the path is empty
    std::string authority;    // "host:port" as shown in error texts
    std::optional<BasicAuth> userinfo;
};

enum class UrlFamily { Http, WebSocket };

// Parses an absolute URL of the given family. Errors never quote the URL.
std::expected<UrlTarget, HttpError> parse_url_target(std::string_view url, UrlFamily family);

// The connection pool's key: scheme, host and port.
inline std::string pool_key(const UrlTarget& t) { return t.scheme + "://" + t.authority; }

}  // namespace qf::net::detail
