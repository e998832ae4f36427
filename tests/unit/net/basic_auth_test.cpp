/*
 * Checks Base64 encoding and the HTTP Basic authorization value built from it.
 */
#include "net/basic_auth.hpp"

#include <gtest/gtest.h>

namespace qf::net {
namespace {

TEST(Base64, UsesTheStandardAlphabetWithPadding) {
    // Padding follows the input length: one byte gives two characters and ==, two give three and
    // =, three give four. The last case reaches the + and / characters of the standard alphabet.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\xfe", 3), "+//+"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << in;
}

TEST(BasicAuthorization, EncodesUserColonPassword) {
    EXPECT_EQ(basic_authorization("riot", "s3cret"), "Basic cmlvdDpzM2NyZXQ=");
    // An empty password still sends the user name and the colon.
    EXPECT_EQ(basic_authorization("riot", ""), "Basic cmlvdDo=");
    // A colon inside the password and non-ASCII UTF-8 bytes are encoded as they are.
    EXPECT_EQ(basic_authorization("riot", "p\xc3\xa4ss:word"), "Basic cmlvdDpww6Rzczp3b3Jk");
}

}  // namespace
}  // namespace qf::net
