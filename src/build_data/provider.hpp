#pragma once
// What every build data source offers.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "build_data/build_result.hpp"
#include "build_data/provider_error.hpp"
#include "build_data/role.hpp"

namespace qf {

struct BuildRequest {
    std::string champion_key;  // as the caller gave it; providers check it
    std::optional<std::string> champion_name;
    std::optional<std::string> opponent;  // never blank
    std::optional<std::uint32_t> champion_id;
    Role role = Role::top;

    // The champion's display name when the caller knows it, else its key.
    std::string_view display_name() const noexcept {
        return champion_name ? std::string_view(*champion_name) : std::string_view(champion_key);
    }
};

using FetchOutcome = std::expected<BuildResult, ProviderError>;
using InferOutcome = std::expected<std::optional<Role>, ProviderError>;

// One instance serves every caller at once; implementations guard their own state.
class BuildProvider {
public:
    virtual ~BuildProvider() = default;

    virtual std::string_view provider_label() const noexcept = 0;
    // `request` and `champion_key` outlive the operations.
    virtual boost::asio::awaitable<FetchOutcome> fetch(const BuildRequest& request) const = 0;
    virtual boost::asio::awaitable<InferOutcome> infer_role(
        const std::string& champion_key) const = 0;
};

using ProviderHandle = std::shared_ptr<const BuildProvider>;

}  // namespace qf
