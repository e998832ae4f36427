/*
 * Resolves a host and a numeric port into TCP endpoints with the system's getaddrinfo. Its EAI
 * codes are converted to the errors Asio's own resolver reports, so callers see the same texts
 * either way.
 */
#include "net/name_lookup.hpp"

#include <boost/asio/error.hpp>

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace qf::net {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// The errors Asio's own resolver reports for the same failures, so the texts stay as they were.
error_code lookup_error(int code) {
    switch (code) {
        case EAI_AGAIN:
            return asio::error::host_not_found_try_again;
        case EAI_BADFLAGS:
            return asio::error::invalid_argument;
        case EAI_FAIL:
            return asio::error::no_recovery;
        case EAI_FAMILY:
            return asio::error::address_family_not_supported;
        case EAI_MEMORY:
            return asio::error::no_memory;
        case EAI_NONAME:
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
#endif
#if defined(EAI_NODATA) && EAI_NODATA != EAI_NONAME
        // Guarded because, where EAI_NODATA equals EAI_NONAME, a second case label with the same
        // value would not compile.
        case EAI_NODATA:
#endif
            return asio::error::host_not_found;
        case EAI_SERVICE:
            return asio::error::service_not_found;
        case EAI_SOCKTYPE:
            return asio::error::socket_type_not_supported;
        default:  // EAI_SYSTEM
            return error_code(errno, boost::system::system_category());
    }
}

}  // namespace

NameLookupResult system_name_lookup(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The port must be given as digits, so no service name is looked up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // Cleared so that the errno read for EAI_SYSTEM comes from this call.
    errno = 0;
    if (const int code = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); code != 0)
        return std::unexpected(lookup_error(code));
    // Frees the list on every return below.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);

    Endpoints endpoints;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        asio::ip::tcp::endpoint endpoint;
        // Entries that are neither IPv4 nor IPv6, or too large for the endpoint's storage, are
        // skipped.
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) ||
            a->ai_addrlen > endpoint.capacity())
            continue;
        std::memcpy(endpoint.data(), a->ai_addr, a->ai_addrlen);
        endpoints.push_back(endpoint);
    }
    // A list with no usable entry is reported as host not found.
    if (endpoints.empty()) return std::unexpected(error_code(asio::error::host_not_found));
    return endpoints;
}

}  // namespace qf::net
