/*
 * Builds a throwaway certificate authority with the OpenSSL API for tests that need TLS. TestCa
 * makes a self-signed P-256 CA when constructed, keeps its key and certificate for its lifetime
 * and caches the CA's PEM text. issue makes a new key and leaf certificate that the CA key signs,
 * and returns the leaf PEM followed by the CA PEM, together with the leaf's private key PEM. The
 * helpers fill in the common certificate fields, add extensions and serialize. Each certificate
 * gets its issuer name and extensions before it is signed, because the signature covers them.
 */
#include "test_pki.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace qf::net::test {

namespace {

// Turns any failed OpenSSL step into a runtime_error prefixed "test certificate: ", so certificate
// setup stops the test with a readable reason.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

EVP_PKEY* new_key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "key generation");
    return key;
}

// Writes to a memory BIO. BIO_get_mem_data returns a pointer into the BIO's own buffer and its
// length, so the bytes are copied into the string before BIO_free releases that buffer.
std::string to_pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return out;
}

std::string to_pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // With no cipher and no password, the private key is written unencrypted, so tests can load it
    // directly.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return out;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Gives the extension code the issuer and subject certificates; "hash" and "keyid" values are
    // derived from these certificates rather than given as text.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    // A position of -1 appends the extension after any already present; the certificate keeps its
    // own copy, so the local extension is freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* new_cert(const std::string& common_name, EVP_PKEY* key, std::chrono::seconds not_before,
               std::chrono::seconds not_after) {
    X509* cert = X509_new();
    // A version value of 2 means X.509 v3, which is required for the extensions added later.
    X509_set_version(cert, 2);
    unsigned char serial_bytes[8];
    RAND_bytes(serial_bytes, sizeof serial_bytes);
    // Clearing the top bit keeps the 8-byte random serial positive once it is encoded as an
    // INTEGER; for example, a first byte of 0xff becomes 0x7f.
    serial_bytes[0] &= 0x7f;
    BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert));
    BN_free(serial);
    // Both times are offsets in seconds from now; a negative not_before backdates the certificate,
    // so it is already valid when it is created.
    X509_gmtime_adj(X509_getm_notBefore(cert), static_cast<long>(not_before.count()));
    X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(not_after.count()));
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    // Only the public half of the key goes into the certificate; the caller signs afterwards, once
    // the issuer name and extensions are in place.
    X509_set_pubkey(cert, key);
    return cert;
}

}  // namespace

TestCa::TestCa(std::string common_name) {
    key_ = new_key();
    // Valid from one day ago until 365 days from now; the issuer name equals the subject and the
    // certificate is signed with its own key, which makes it self-signed.
    cert_ = new_cert(common_name, key_, -std::chrono::hours(24), std::chrono::hours(24 * 365));
    X509_set_issuer_name(cert_, X509_get_subject_name(cert_));
    add_extension(cert_, cert_, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert_, cert_, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert_, cert_, NID_subject_key_identifier, "hash");
    // X509_sign returns the signature length, so any value at or below zero means failure.
    check(X509_sign(cert_, key_, EVP_sha256()) > 0, "CA signature");
    pem_ = to_pem(cert_);
}

TestCa::~TestCa() {
    X509_free(cert_);
    EVP_PKEY_free(key_);
}

Issued TestCa::issue(const LeafSpec& spec) const {
    EVP_PKEY* key = new_key();
    X509* cert = new_cert(spec.common_name, key, spec.not_before, spec.not_after);
    X509_set_issuer_name(cert, X509_get_subject_name(cert_));
    add_extension(cert, cert_, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, cert_, NID_key_usage, "critical,digitalSignature");
    add_extension(cert, cert_, NID_ext_key_usage, "serverAuth");
    add_extension(cert, cert_, NID_authority_key_identifier, "keyid");
    std::string san;
    for (const auto& d : spec.dns_names) san += (san.empty() ? "" : ",") + ("DNS:" + d);
    for (const auto& ip : spec.ip_addresses) san += (san.empty() ? "" : ",") + ("IP:" + ip);
    if (!san.empty()) add_extension(cert, cert_, NID_subject_alt_name, san);
    // Signed with the CA's key_, not the leaf's own key; this is what makes the CA the issuer.
    check(X509_sign(cert, key_, EVP_sha256()) > 0, "leaf signature");
    Issued out{to_pem(cert) + pem_, to_pem(key)};
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

}  // namespace qf::net::test
