/*
 * Splits an absolute URL into the parts a connection needs: whether TLS is used, the host for
 * resolving and certificate checks, a checked decimal port, the Host header, the request target
 * and any user info. The family only chooses which pair of schemes is accepted. Every failure is
 * an InvalidUrl error.
 */
#include "net/url_target.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <fmt/format.h>

#include <charconv>

namespace qf::net::detail {

namespace urls = boost::urls;

std::expected<UrlTarget, HttpError> parse_url_target(std::string_view url, UrlFamily family) {
    auto parsed = urls::parse_uri(url);
    if (!parsed) {
        return std::unexpected(HttpError{HttpErrorKind::InvalidUrl,
                                         fmt::format("invalid URL: {}", parsed.error().message()),
                                         std::nullopt});
    }
    const urls::url_view& u = *parsed;

    UrlTarget t;
    std::string scheme(u.scheme());
    // ASCII lower-casing, so "HTTPS" counts as "https".
    for (auto& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const bool http = family == UrlFamily::Http;
    if (scheme == (http ? "http" : "ws")) {
        t.tls = false;
    } else if (scheme == (http ? "https" : "wss")) {
        t.tls = true;
    } else {
        return std::unexpected(HttpError{HttpErrorKind::InvalidUrl,
                                         fmt::format("unsupported URL scheme \"{}\" (expected {})",
                                                     scheme, http ? "http or https" : "ws or wss"),
                                         std::nullopt});
    }
    t.scheme = scheme;

    if (!u.has_authority() || u.encoded_host().empty()) {
        return std::unexpected(
            HttpError{HttpErrorKind::InvalidUrl, "invalid URL: it names no host", std::nullopt});
    }
    // Addresses are kept in their canonical text form and marked, so SNI is skipped for them and
    // the certificate check matches IP entries; other host kinds are refused.
    switch (u.host_type()) {
        case urls::host_type::ipv4:
            t.host = u.host_ipv4_address().to_string();
            t.host_is_ip = true;
            break;
        case urls::host_type::ipv6:
            t.host = u.host_ipv6_address().to_string();
            t.host_is_ip = true;
            break;
        case urls::host_type::name:
            t.host = u.host_name();
            break;
        default:
            return std::unexpected(HttpError{
                HttpErrorKind::InvalidUrl, "invalid URL: unsupported kind of host", std::nullopt});
    }

    if (u.has_port()) {
        // Parsed here: the URL grammar allows any run of digits, beyond 65535 too.
        const auto digits = u.port();
        unsigned long number = 0;
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Digits are checked and rewritten: "080" becomes "80", while "0", "65536" and an empty
        // port after a colon are refused.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
            number == 0 || number > 65535) {
            return std::unexpected(
                HttpError{HttpErrorKind::InvalidUrl, "invalid URL: bad port", std::nullopt});
        }
        t.port = std::to_string(number);
    } else {
        t.port = t.tls ? "443" : "80";
    }
    // Keeps the URL's own spelling, so "example.com:080" stays as written here even though `port`
    // is "80".
    t.host_header = std::string(u.encoded_host_and_port());
    const std::string shown_host =
        u.host_type() == urls::host_type::ipv6 ? "[" + t.host + "]" : t.host;
    t.authority = shown_host + ":" + t.port;

    std::string target(u.encoded_target());
    // An empty path gives "/"; a query with no path, "?a=1", becomes "/?a=1".
    t.target = target.empty() || target.front() != '/' ? "/" + target : target;

    if (u.has_userinfo()) {
        // A user without a password gets an empty password.
        t.userinfo = BasicAuth{u.user(), u.has_password() ? u.password() : std::string()};
    }
    return t;
}

}  // namespace qf::net::detail
