#pragma once
// Internal: the OpenSSL configuration a TlsPolicy stands for.

#include "net/http_error.hpp"
#include "net/tls_policy.hpp"
#include "net/url_target.hpp"

#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>

#include <expected>
#include <memory>
#include <string>

typedef struct ssl_st SSL;

namespace qf::net::detail {

struct TlsContext {
    explicit TlsContext(TlsPolicy::Kind kind)
        : context(boost::asio::ssl::context::tls_client), kind(kind) {}
    boost::asio::ssl::context context;
    TlsPolicy::Kind kind;
};

// Builds the context of a policy: trust anchors, verification flags and, for the local
// policy, the protocol versions, suites, groups and signature schemes.
std::expected<std::shared_ptr<TlsContext>, HttpError> make_tls_context(const TlsPolicy& policy);

// Per connection: SNI for host names, and the certificate's name check under SystemRoots.
std::expected<void, HttpError> prepare_tls_session(SSL* ssl, const TlsContext& context,
                                                   const UrlTarget& target);

// "TLS handshake with {authority} failed: {why}": Untrusted with the certificate check's own
// reason when verification failed, Tls otherwise.
HttpError tls_handshake_error(const boost::system::error_code& ec, SSL* ssl,
                              const UrlTarget& target);

}  // namespace qf::net::detail
