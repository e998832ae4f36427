#pragma once
// Turns the provider configuration into the one shared build provider of the process.

#include <expected>

#include <boost/asio/any_io_executor.hpp>

#include "build_data/provider.hpp"
#include "build_data/provider_config.hpp"
#include "net/name_lookup.hpp"

namespace qf {

// Where the built provider does its work.
struct ProviderExecutors {
    boost::asio::any_io_executor io;        // network requests (the OP.GG HTTP client)
    boost::asio::any_io_executor blocking;  // file reads (the build-file provider)
};

// Kind riot: the build-file provider for riot.dataRoot and riot.label (never fails). Kind
// opgg: the OP.GG provider with its own HTTP client (user agent "quillforge/0.1.4", the
// configured time-out over each whole request, server certificates verified, host names looked
// up through `name_lookup`, by default the system's resolver); a blank endpoint is a Config
// error, a client that cannot be built a Transport error. Sends nothing.
std::expected<ProviderHandle, ProviderError> make_provider(ProviderKind kind,
                                                           const ProviderConfig& config,
                                                           const ProviderExecutors& executors,
                                                           net::NameLookup name_lookup = {});

}  // namespace qf
