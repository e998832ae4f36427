#pragma once
// Internal: following a redirect, alike for every client that follows them.

#include "net/http_error.hpp"
#include "net/url_target.hpp"

#include <boost/url/url.hpp>

#include <expected>
#include <string_view>

namespace qf::net::detail {

// 301, 302, 303, 307 and 308.
bool is_redirect(unsigned status);

// Moves `current` and `target` on to `location`, resolved against `current`, as hop number
// `hops` (from 0) of at most `limit`. Refuses a hop past the limit, a location that is no URL
// and a hop that does not lead from https to https; `status` is the redirect's, for the error.
std::expected<void, HttpError> follow_redirect(boost::urls::url& current, UrlTarget& target,
                                               std::string_view location, unsigned hops,
                                               unsigned limit, unsigned status);

}  // namespace qf::net::detail
