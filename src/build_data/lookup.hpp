#pragma once
// The single build-lookup routine behind the Search command and both event loops.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "build_data/provider.hpp"

namespace qf {

struct BuildLookup {
    BuildResult result;
    bool inferred = false;  // the provider named the role
};

// Reads the role (asking the provider when none was given), then fetches the build.
boost::asio::awaitable<std::expected<BuildLookup, ProviderError>> lookup_build(
    const BuildProvider& provider, std::optional<std::uint32_t> champion_id,
    std::string_view champion_key, std::string_view role_text,
    std::optional<std::string_view> opponent);

}  // namespace qf
