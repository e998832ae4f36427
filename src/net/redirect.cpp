/*
 * Decides whether a status is one that gets followed, and carries out one hop. A hop checks the
 * count, resolves the Location text against the current URL, reparses the result and accepts it
 * only from https to https. The caller's URL and target change only when every check passes, so on
 * any error both stay as they were.
 */
#include "net/redirect.hpp"

#include <boost/url/parse.hpp>

#include <fmt/format.h>

namespace qf::net::detail {

bool is_redirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::expected<void, HttpError> follow_redirect(boost::urls::url& current, UrlTarget& target,
                                               std::string_view location, unsigned hops,
                                               unsigned limit, unsigned status) {
    // With a limit of 5, hops 0 to 4 are followed and the sixth redirect, hops 5, is refused.
    if (hops >= limit) {
        return std::unexpected(HttpError{
            HttpErrorKind::Redirect,
            fmt::format("{} redirected more than {} times", target.authority, limit), status});
    }
    auto reference = boost::urls::parse_uri_reference(location);
    boost::urls::url next = current;
    if (!reference || !next.resolve(*reference)) {
        return std::unexpected(HttpError{
            HttpErrorKind::Redirect,
            fmt::format("the redirect from {} names an invalid URL", target.authority), status});
    }
    auto next_target = parse_url_target(next.buffer(), UrlFamily::Http);
    if (!target.tls || !next_target || !next_target->tls) {
        return std::unexpected(HttpError{
            HttpErrorKind::Redirect,
            fmt::format("refused to follow a redirect from {} that does not lead from https to "
                        "https",
                        target.authority),
            status});
    }
    current = std::move(next);
    target = std::move(*next_target);
    return {};
}

}  // namespace qf::net::detail
