#pragma once
// Standard reason phrases of HTTP status codes.

#include <string>
#include <string_view>

namespace qf::net {

// The reason phrase the IANA HTTP Status Code Registry gives the code ("Not Found" for 404,
// "Too Many Requests" for 429), or "<unknown status code>" for a code it does not register.
// Codes reserved as "(Unused)" (306, 418) and temporary registrations count as unknown.
std::string_view reason_phrase(unsigned status) noexcept;

// A status of the success class, 200 to 299.
constexpr bool is_success_status(unsigned status) noexcept {
    return status >= 200 && status <= 299;
}

// The code and its phrase joined by a blank: "404 Not Found", "799 <unknown status code>".
std::string status_text(unsigned status);

}  // namespace qf::net
