#pragma once
// HTTP basic authentication.

#include <string>
#include <string_view>

namespace qf::net {

struct BasicAuth {
    std::string user;
    std::string password;
};

// "Basic " followed by the standard Base64 (RFC 4648, with padding) of user, ':' and password.
std::string basic_authorization(std::string_view user, std::string_view password);

// Standard Base64 with padding.
std::string base64_encode(std::string_view bytes);

}  // namespace qf::net
