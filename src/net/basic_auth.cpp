#include "net/basic_auth.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace qf::net {

std::string base64_encode(std::string_view bytes) {
    // EVP_EncodeBlock writes one block without line breaks, plus a terminating NUL.
    std::string buffer(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(buffer.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    buffer.resize(static_cast<std::size_t>(written));
    return buffer;
}

std::string basic_authorization(std::string_view user, std::string_view password) {
    std::string credentials;
    credentials.reserve(user.size() + 1 + password.size());
    credentials.append(user).append(1, ':').append(password);
    std::string value = "Basic " + base64_encode(credentials);
    // The credentials hold the password: do not leave a copy in freed memory.
    OPENSSL_cleanse(credentials.data(), credentials.size());
    return value;
}

}  // namespace qf::net
