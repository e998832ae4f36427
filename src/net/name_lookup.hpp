#pragma once
// How the clients find the addresses of a host name. Addresses written as such (127.0.0.1, ::1)
// are never looked up; a name is looked up off the runtime, on a thread of its own, so that a
// name server that does not answer holds up only the requests to that name.

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace qf::net {

using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;
using NameLookupResult = std::expected<Endpoints, boost::system::error_code>;

// A blocking look-up of `host` for the decimal `port`, as getaddrinfo answers it. It may take as
// long as the name server does: the request that asked gives up at its own deadline.
using NameLookup =
    std::function<NameLookupResult(const std::string& host, const std::string& port)>;

// The system's resolver (getaddrinfo, for TCP over IPv4 or IPv6).
NameLookupResult system_name_lookup(const std::string& host, const std::string& port);

}  // namespace qf::net
