/*
 * Turns a TlsPolicy into an OpenSSL client context and prepares each connection under it. The
 * pinned kind gets a store holding only its anchors, no validity-period check and a fixed set of
 * versions, suites, groups and signature schemes. The system kind uses the default roots plus any
 * extra anchors, with TLS 1.2 or newer. prepare_tls_session adds SNI and, for the system kind, the
 * host check; tls_handshake_error turns a failed handshake into an HttpError.
 */
#include "net/tls_context.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <fmt/format.h>

#include "platform/env.hpp"
#include "platform/file.hpp"

namespace qf::net::detail {

namespace {

constexpr const char* local_ca_variable = "QUILLFORGE_LOCAL_CA";
// The 1 MiB cap that read_anchor_file's error text names.
constexpr std::size_t anchor_file_limit = 1024 * 1024;

// The local client's TLS settings: TLS 1.3 and 1.2, these suites, groups and schemes.
constexpr const char* local_tls13_suites =
    "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* local_tls12_ciphers =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* local_groups = "X25519:P-256:P-384";
constexpr const char* local_signature_schemes =
    "ecdsa_secp384r1_sha384:ecdsa_secp256r1_sha256:ed25519:rsa_pss_rsae_sha512:"
    "rsa_pss_rsae_sha384:rsa_pss_rsae_sha256:rsa_pkcs1_sha512:rsa_pkcs1_sha384:rsa_pkcs1_sha256";

HttpError setup_error(std::string what) {
    return HttpError{HttpErrorKind::Tls, fmt::format("TLS setup: {}", what), std::nullopt};
}

// Reports the oldest queued OpenSSL error and empties the queue, so a later failure never reports
// a stale entry; a text longer than the 256-byte buffer is cut short.
std::string openssl_error_text() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown OpenSSL error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Adds every certificate of the PEM text to the store; the number added, or an error text.
std::expected<int, std::string> add_pem_certificates(X509_STORE* store, std::string_view pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) return std::unexpected(openssl_error_text());
    int added = 0;
    // Reads until PEM_read_bio_X509 finds no further certificate; a text with no certificate at
    // all gives 0, which each caller turns into an error of its own.
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        const int ok = X509_STORE_add_cert(store, cert);
        // Drops this function's reference whether or not the add worked.
        X509_free(cert);
        if (ok != 1) {
            BIO_free(bio);
            return std::unexpected(openssl_error_text());
        }
        ++added;
    }
    BIO_free(bio);
    // Reading stops with "no start line" at the end of the text; that is not a failure.
    ERR_clear_error();
    return added;
}

// Maps the file failure to a short phrase: too large; missing or not a regular file; anything else
// as unreadable.
std::expected<std::string, HttpError> read_anchor_file(const std::string& path) {
    auto text = platform::read_file_bounded(path, anchor_file_limit);
    if (text) return std::move(*text);
    const auto& error = text.error();
    std::string_view problem = "cannot be read";
    if (error.kind == platform::FileErrorKind::too_large) {
        problem = "is larger than 1 MiB";
    } else if (error.kind == platform::FileErrorKind::not_regular || error.is_not_found()) {
        problem = "is not a readable regular file";
    }
    return std::unexpected(
        setup_error(fmt::format("{} names {}, which {}", local_ca_variable, path, problem)));
}

// Anchors come from the policy first, then from the file the environment variable names (an empty
// value counts as unset), then from the embedded root; `source` records which of them for error
// texts.
std::expected<void, HttpError> configure_local(TlsContext& tls, const TlsPolicy& policy) {
    SSL_CTX* ctx = tls.context.native_handle();

    std::string anchors = policy.anchors_pem();
    std::string source = "the given trust anchors";
    if (anchors.empty()) {
        if (auto path = platform::env_var_os(local_ca_variable); path && !path->empty()) {
            auto text = read_anchor_file(*path);
            if (!text) return std::unexpected(text.error());
            anchors = std::move(*text);
            source = fmt::format("the file named by {}", local_ca_variable);
        } else {
            anchors = std::string(league_root_certificate_pem());
            source = "the embedded League client root";
        }
    }
    // A store of our own: the system roots must not vouch for the local client.
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return std::unexpected(setup_error(openssl_error_text()));
    // The context takes over the store here, so the early returns below leave nothing to free.
    SSL_CTX_set_cert_store(ctx, store);
    auto added = add_pem_certificates(store, anchors);
    if (!added) return std::unexpected(setup_error(fmt::format("{}: {}", source, added.error())));
    if (*added == 0) {
        return std::unexpected(setup_error(fmt::format("{} holds no certificate", source)));
    }

    // The real local certificates are long expired and name "rclient": the anchor is what counts.
    X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(ctx), X509_V_FLAG_NO_CHECK_TIME);
    // No callback: the handshake fails whenever the chain does not reach one of the anchors.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);

    // Each setter returns 1 on success; the first failure stops the chain and its OpenSSL error is
    // reported.
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1 ||
        SSL_CTX_set_ciphersuites(ctx, local_tls13_suites) != 1 ||
        SSL_CTX_set_cipher_list(ctx, local_tls12_ciphers) != 1 ||
        SSL_CTX_set1_groups_list(ctx, local_groups) != 1 ||
        SSL_CTX_set1_sigalgs_list(ctx, local_signature_schemes) != 1) {
        return std::unexpected(setup_error(openssl_error_text()));
    }
    return {};
}

// Starts from the default store and locations and adds the extra anchors to that same store, so
// they extend the system roots rather than replace them; the name check is set per connection.
std::expected<void, HttpError> configure_system(TlsContext& tls, const TlsPolicy& policy) {
    SSL_CTX* ctx = tls.context.native_handle();
    if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
        return std::unexpected(setup_error(openssl_error_text()));
    }
    if (!policy.anchors_pem().empty()) {
        auto added = add_pem_certificates(SSL_CTX_get_cert_store(ctx), policy.anchors_pem());
        if (!added) return std::unexpected(setup_error(added.error()));
        if (*added == 0) return std::unexpected(setup_error("the extra roots hold no certificate"));
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
        return std::unexpected(setup_error(openssl_error_text()));
    }
    return {};
}

}  // namespace

std::expected<std::shared_ptr<TlsContext>, HttpError> make_tls_context(const TlsPolicy& policy) {
    std::shared_ptr<TlsContext> tls;
    try {
        // Creating the OpenSSL context can fail with a thrown system_error, which becomes a setup
        // error.
        tls = std::make_shared<TlsContext>(policy.kind());
    } catch (const boost::system::system_error& e) {
        return std::unexpected(setup_error(e.code().message()));
    }
    SSL_CTX* ctx = tls->context.native_handle();
    // Both kinds refuse compression and renegotiation.
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    auto configured = policy.kind() == TlsPolicy::Kind::PinnedLocalRoot
                          ? configure_local(*tls, policy)
                          : configure_system(*tls, policy);
    if (!configured) return std::unexpected(configured.error());
    return tls;
}

// Must run on the connection's SSL before its handshake. Under PinnedLocalRoot no name is set for
// checking, so only the anchor decides.
std::expected<void, HttpError> prepare_tls_session(SSL* ssl, const TlsContext& context,
                                                   const UrlTarget& target) {
    // Server name indication carries host names only, never addresses.
    if (!target.host_is_ip && SSL_set_tlsext_host_name(ssl, target.host.c_str()) != 1) {
        return std::unexpected(setup_error(openssl_error_text()));
    }
    if (context.kind == TlsPolicy::Kind::SystemRoots) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        // An address host is matched against the certificate's IP entries and a name against its
        // DNS names; partial wildcards such as f*.example.com are refused.
        const int ok = target.host_is_ip
                           ? X509_VERIFY_PARAM_set1_ip_asc(param, target.host.c_str())
                           : X509_VERIFY_PARAM_set1_host(param, target.host.c_str(), 0);
        if (ok != 1) return std::unexpected(setup_error(openssl_error_text()));
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    }
    return {};
}

// `ssl` may be null, and then only the error code's message is given. A failed chain check is
// reported with OpenSSL's own reason in place of the generic handshake message.
HttpError tls_handshake_error(const boost::system::error_code& ec, SSL* ssl,
                              const UrlTarget& target) {
    std::string why = ec.message();
    auto kind = HttpErrorKind::Tls;
    if (ssl != nullptr) {
        const long verify = SSL_get_verify_result(ssl);
        if (verify != X509_V_OK) {
            why =
                fmt::format("certificate verify failed: {}", X509_verify_cert_error_string(verify));
            kind = HttpErrorKind::Untrusted;
        }
    }
    // Leaves nothing in the OpenSSL error queue for a later openssl_error_text to pick up.
    ERR_clear_error();
    return HttpError{kind, fmt::format("TLS handshake with {} failed: {}", target.authority, why),
                     std::nullopt};
}

}  // namespace qf::net::detail
