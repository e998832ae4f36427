#pragma once
// The build provider that answers from OP.GG's MCP service: the matchup tool when an opponent
// is known (falling back to the analysis tool when it fails or gives no items), the analysis
// tool otherwise, and the champion's most played position as its inferred role.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "build_data/opgg/mcp_client.hpp"
#include "build_data/provider.hpp"
#include "build_data/provider_config.hpp"

namespace qf::opgg {

// The name every error of the provider carries, whatever its label.
inline constexpr std::string_view provider_name = "OP.GG";

// "top", "jungle", "mid", "adc", "support".
std::string_view opgg_position(Role role) noexcept;

// The tools' arguments; members in ascending order of their names.
boost::json::object analysis_arguments(const OpggConfig& settings, std::string_view champion_key,
                                       Role role);
boost::json::object matchup_arguments(std::string_view champion_key, std::string_view opponent_key,
                                      Role role);
boost::json::object role_arguments(const OpggConfig& settings, std::string_view champion_key);

class OpggProvider final : public BuildProvider {
public:
    // Receives the text of each log line (without the "quillforge: " prefix).
    using LogSink = std::function<void(std::string_view)>;

    // The client is built on `http` for settings.endpoint; the sink defaults to the standard
    // error stream.
    OpggProvider(OpggConfig settings, std::shared_ptr<net::HttpClient> http, LogSink log = {});

    std::string_view provider_label() const noexcept override { return settings_.label; }
    boost::asio::awaitable<FetchOutcome> fetch(const BuildRequest& request) const override;
    boost::asio::awaitable<InferOutcome> infer_role(const std::string& champion_key) const override;

    const OpggConfig& settings() const noexcept { return settings_; }
    McpClient& mcp() const noexcept { return *mcp_; }

private:
    OpggConfig settings_;
    // The session state inside is the one thing that changes; it guards itself.
    std::unique_ptr<McpClient> mcp_;
    LogSink log_;
};

}  // namespace qf::opgg
