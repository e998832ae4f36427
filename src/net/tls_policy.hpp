#pragma once
// How a client decides to trust the server it talks to over TLS.

#include <string>
#include <string_view>
#include <utility>

namespace qf::net {

class TlsPolicy {
public:
    enum class Kind {
        // The peer's chain must verify against the system's trusted roots, and its certificate must
        // name the host of the URL (host names are also sent as SNI). TLS 1.2 or newer.
        SystemRoots,
        // For the League client and the live game on the loopback interface: the chain must end at
        // the League client's published root (or the anchor given by QUILLFORGE_LOCAL_CA); neither
        // the validity period nor the host name is checked; handshake signatures are checked as
        // OpenSSL always does. TLS 1.3 and 1.2 with a fixed set of suites, groups and signature
        // schemes.
        PinnedLocalRoot,
    };

    // Verify against the system's trusted roots.
    static TlsPolicy system_roots();

    // The League client policy. Its trust anchor is the embedded root "LoL Game Engineering
    // Certificate Authority", unless the environment variable QUILLFORGE_LOCAL_CA names a PEM
    // file, whose certificates then replace it. The variable is read each time a client is built
    // with this policy; a file that cannot be read or holds no certificate makes that fail.
    static TlsPolicy pinned_local_root();

    // The League client policy with the given PEM certificates as the only trust anchors.
    static TlsPolicy pinned_root(std::string anchors_pem);

    // Verify against the system's roots and, in addition, the given PEM certificates. For tests
    // that need a host name check against a certificate authority of their own.
    static TlsPolicy system_roots_with_extra_roots(std::string extra_roots_pem);

    Kind kind() const noexcept { return kind_; }

    // The PEM text of the trust anchors that replace or extend the default ones; empty means the
    // default (the system store, or for PinnedLocalRoot the embedded root or QUILLFORGE_LOCAL_CA).
    const std::string& anchors_pem() const noexcept { return anchors_pem_; }

private:
    TlsPolicy(Kind kind, std::string anchors_pem)
        : kind_(kind), anchors_pem_(std::move(anchors_pem)) {}

    Kind kind_;
    std::string anchors_pem_;
};

// The published root certificate of the League client, PEM text.
std::string_view league_root_certificate_pem() noexcept;

}  // namespace qf::net
