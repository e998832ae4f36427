/*
 * Covers TLS context building: the embedded root certificate, a context for each TlsPolicy, the
 * errors for a bad local CA file named by QUILLFORGE_LOCAL_CA, and the format of durations.
 * LocalCaVariable sets or clears that environment variable for one scope and puts back the earlier
 * state when destroyed.
 */
#include "net/tls_policy.hpp"
#include "net/connection.hpp"
#include "net/tls_context.hpp"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qf::net {
namespace {

using ::testing::HasSubstr;

// Sets QUILLFORGE_LOCAL_CA (or removes it) for one test.
class LocalCaVariable {
public:
    // The old value is saved before any change so the destructor can restore it; a null value
    // removes the variable.
    explicit LocalCaVariable(const char* value) {
        if (const char* old = std::getenv("QUILLFORGE_LOCAL_CA")) old_ = old;
        value ? ::setenv("QUILLFORGE_LOCAL_CA", value, 1) : ::unsetenv("QUILLFORGE_LOCAL_CA");
    }
    ~LocalCaVariable() {
        old_ ? ::setenv("QUILLFORGE_LOCAL_CA", old_->c_str(), 1)
             : ::unsetenv("QUILLFORGE_LOCAL_CA");
    }

private:
    std::optional<std::string> old_;
};

TEST(LeagueRoot, IsThePublishedCertificateAuthority) {
    const auto pem = league_root_certificate_pem();
    EXPECT_TRUE(pem.starts_with("-----BEGIN CERTIFICATE-----\n"));
    // The PEM is parsed with OpenSSL from a memory buffer, which is freed right after the read.
    // The subject's common name goes into a zeroed buffer, so the comparison still sees a
    // terminated string if no name is found.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(cert, nullptr);
    char cn[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn);
    EXPECT_STREQ(cn, "LoL Game Engineering Certificate Authority");
    X509_free(cert);

    std::ifstream fixture(std::filesystem::path(QF_FIXTURES) / "certs" / "riotgames.pem");
    std::string text((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
    // The embedded text must also equal the stored fixture byte for byte.
    EXPECT_EQ(pem, text);
}

TEST(TlsContext, BuildsEveryPolicy) {
    // With the variable cleared, every policy, the local-root one included, is expected to build.
    LocalCaVariable unset(nullptr);
    for (const auto& policy :
         {TlsPolicy::system_roots(), TlsPolicy::pinned_local_root(),
          TlsPolicy::pinned_root(std::string(league_root_certificate_pem())),
          TlsPolicy::system_roots_with_extra_roots(std::string(league_root_certificate_pem()))}) {
        auto ctx = detail::make_tls_context(policy);
        EXPECT_TRUE(ctx) << ctx.error().detail;
    }
}

TEST(TlsContext, ABadLocalCaFileFailsToBuildNamingTheVariable) {
    // The directory name carries the process id, so concurrent runs do not share files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("qf-net-unit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto empty = dir / "empty.pem";
    std::ofstream(empty) << "no certificate in here\n";
    const auto missing = dir / "missing.pem";

    // A file with no certificate, a missing file and a directory must each fail with a TLS error
    // that names the variable.
    for (const auto& path : {empty, missing, dir}) {
        LocalCaVariable set(path.c_str());
        auto ctx = detail::make_tls_context(TlsPolicy::pinned_local_root());
        ASSERT_FALSE(ctx) << path;
        EXPECT_EQ(ctx.error().kind, HttpErrorKind::Tls);
        EXPECT_THAT(ctx.error().detail, HasSubstr("QUILLFORGE_LOCAL_CA")) << path;
    }
    // A pinned root whose text holds no certificate fails with its own message.
    auto explicit_empty = detail::make_tls_context(TlsPolicy::pinned_root("nothing"));
    ASSERT_FALSE(explicit_empty);
    EXPECT_THAT(explicit_empty.error().detail, HasSubstr("holds no certificate"));
    std::filesystem::remove_all(dir);
}

TEST(Durations, AreWrittenInSecondsOrMilliseconds) {
    // Durations under a second are written in milliseconds and others in seconds, with a fraction
    // only when needed: 1500 ms is 1.5 s.
    EXPECT_EQ(detail::format_duration(std::chrono::milliseconds(250)), "250 ms");
    EXPECT_EQ(detail::format_duration(std::chrono::seconds(5)), "5 s");
    EXPECT_EQ(detail::format_duration(std::chrono::milliseconds(1500)), "1.5 s");
}

}  // namespace
}  // namespace qf::net
