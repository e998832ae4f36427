#pragma once
// Certificates made at test time with the OpenSSL API: a CA of the test's own and the server
// certificates it issues.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scratch.hpp"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace qf::net::test {

struct Issued {
    std::string cert_pem;  // the leaf followed by the issuing CA
    std::string key_pem;
};

struct LeafSpec {
    std::string common_name = "localhost";
    std::vector<std::string> dns_names = {"localhost"};
    std::vector<std::string> ip_addresses = {"127.0.0.1"};
    // Validity relative to now.
    std::chrono::seconds not_before = -std::chrono::hours(1);
    std::chrono::seconds not_after = std::chrono::hours(24);
};

class TestCa {
public:
    explicit TestCa(std::string common_name);
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    const std::string& pem() const { return pem_; }
    Issued issue(const LeafSpec& spec) const;

private:
    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
    std::string pem_;
};

// The scratch helpers, under the names the network tests use.
using qf::test::ScopedEnv;
using qf::test::TempDir;

}  // namespace qf::net::test
