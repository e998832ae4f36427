#pragma once
// Which build data provider the process uses, with its settings: the record, its file form
// "providers.json" and the QUILLFORGE_PROVIDER override.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "build_data/provider_error.hpp"
#include "json/read_error.hpp"

namespace qf {

enum class ProviderKind : std::uint8_t { opgg, riot };

// "opgg", "riot".
std::string_view provider_kind_word(ProviderKind kind) noexcept;

inline constexpr std::string_view default_opgg_endpoint = "https://mcp-api.op.gg/mcp";

struct OpggConfig {
    std::string endpoint{default_opgg_endpoint};
    std::string tool = "lol_get_champion_analysis";
    std::string matchup_tool = "lol_get_lane_matchup_guide";
    std::string game_mode = "ranked";
    std::optional<std::string> tier;  // absent: the argument is not sent
    std::uint64_t timeout_secs = 10;  // 0 acts as 1
    std::string label = "OP.GG";

    friend bool operator==(const OpggConfig&, const OpggConfig&) = default;
};

// The time-out of one request to the endpoint: timeout_secs, at least 1 s, and never so long
// that a deadline computed from it overflows the clock.
std::chrono::seconds opgg_request_timeout(const OpggConfig& config) noexcept;

struct RiotConfig {
    std::filesystem::path data_root = "data/builds";  // the start-up hook resolves a relative one
    std::string label = "quillforge";

    friend bool operator==(const RiotConfig&, const RiotConfig&) = default;
};

struct ProviderConfig {
    ProviderKind provider = ProviderKind::opgg;
    OpggConfig opgg;
    RiotConfig riot;
    std::optional<std::filesystem::path> lockfile;

    friend bool operator==(const ProviderConfig&, const ProviderConfig&) = default;
};

OpggConfig default_opgg_config();

// The text of "providers.json" (an object, or an array of the values by position) read
// strictly: left-out keys take their defaults, unknown keys are skipped, a key given twice
// fails. The error carries the reader's message with line and column.
std::expected<ProviderConfig, json::ReadError> read_provider_config(std::string_view text);

// Applies QUILLFORGE_PROVIDER (nullopt when it is unset or not valid Unicode): blank leaves
// the configuration as it is; otherwise the trimmed, ASCII-lower-cased value names the kind
// ("opgg", "op.gg", "op_gg", "riot", "local", "crawl") or the result is a `Config` error.
std::expected<ProviderConfig, ProviderError> apply_provider_override(
    ProviderConfig config, std::optional<std::string_view> value);

}  // namespace qf
