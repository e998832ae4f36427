/*
 * Builds the argument objects for the analysis and matchup tools and runs them through one
 * McpClient. fetch checks both champion keys, tries the matchup tool when an opponent is set,
 * falls back to the analysis tool when that call fails or maps to no build, and stamps the
 * configured tier on a found analysis build. infer_role asks the analysis tool for only the
 * position list and picks the position with the most plays.
 */
#include "build_data/opgg/opgg_provider.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include <fmt/format.h>
#include <boost/json.hpp>

#include "build_data/champion_key.hpp"
#include "build_data/opgg/lenient.hpp"
#include "build_data/opgg/map.hpp"
#include "build_data/opgg/names.hpp"
#include "platform/log.hpp"

namespace qf::opgg {
namespace {

namespace json = boost::json;

// Sent in this order as desired_output_fields. The declared size must be raised with each added
// path; were it larger than the list, the extra entries would go out as empty strings.
constexpr std::array<std::string_view, 46> analysis_fields{
    "champion",
    "position",
    "data.summary.average_stats.play",
    "data.summary.average_stats.win_rate",
    "data.summary.average_stats.pick_rate",
    "data.summary.average_stats.ban_rate",
    "data.core_items.ids",
    "data.core_items.ids_names",
    "data.core_items.play",
    "data.core_items.win",
    "data.boots.ids",
    "data.boots.ids_names",
    "data.boots.play",
    "data.boots.win",
    "data.starter_items.ids",
    "data.starter_items.ids_names",
    "data.starter_items.play",
    "data.starter_items.win",
    "data.fourth_items[].ids",
    "data.fourth_items[].ids_names",
    "data.fourth_items[].play",
    "data.fourth_items[].win",
    "data.fifth_items[].ids",
    "data.fifth_items[].ids_names",
    "data.fifth_items[].play",
    "data.fifth_items[].win",
    "data.sixth_items[].ids",
    "data.sixth_items[].ids_names",
    "data.sixth_items[].play",
    "data.sixth_items[].win",
    "data.summoner_spells.ids",
    "data.summoner_spells.play",
    "data.summoner_spells.win",
    "data.runes.primary_page_id",
    "data.runes.primary_page_name",
    "data.runes.primary_rune_ids",
    "data.runes.secondary_page_id",
    "data.runes.secondary_rune_ids",
    "data.runes.stat_mod_ids",
    "data.runes.play",
    "data.runes.win",
    "data.skills.order",
    "data.skills.play",
    "data.skills.win",
    "data.skill_masteries.ids",
    "data.trends.win.version",
};

// Just the position names and play counts that most_played_role reads.
constexpr std::array<std::string_view, 2> role_fields{
    "data.summary.positions[].name",
    "data.summary.positions[].stats.play",
};

json::array string_array(std::span<const std::string_view> texts) {
    json::array array;
    array.reserve(texts.size());
    for (auto text : texts) array.emplace_back(text);
    return array;
}

// The role of the position with the most plays; the last of equals wins.
std::optional<Role> most_played_role(const json::value& answer) {
    boost::system::error_code ec;
    const auto* positions_value = answer.find_pointer("/data/summary/positions", ec);
    const auto* positions = positions_value ? positions_value->if_array() : nullptr;
    if (positions == nullptr) return std::nullopt;

    std::optional<Role> best;
    std::uint64_t best_plays = 0;
    // Positions whose name is not a string, that parse_role does not turn into a Role, or whose
    // play count non_negative_integer rejects are skipped; with plays A 10, B 7, C 10 the result
    // is C, and no usable position gives nothing.
    for (const auto& element : *positions) {
        const auto* position = element.if_object();
        const auto* name = position ? position->if_contains("name") : nullptr;
        if (name == nullptr || !name->is_string()) continue;
        const auto role = parse_role(std::string_view(name->get_string()));
        if (!role || !*role) continue;
        boost::system::error_code ignored;
        const auto plays = non_negative_integer(element.find_pointer("/stats/play", ignored));
        if (!plays) continue;
        if (!best || *plays >= best_plays) {
            best = **role;
            best_plays = *plays;
        }
    }
    return best;
}

}  // namespace

std::string_view opgg_position(Role role) noexcept {
    switch (role) {
        case Role::top:
            return "top";
        case Role::jungle:
            return "jungle";
        case Role::middle:
            return "mid";
        case Role::bottom:
            return "adc";
        case Role::utility:
            return "support";
    }
    // Reached only for a value outside the five enumerators.
    return "mid";
}

json::object analysis_arguments(const OpggConfig& settings, std::string_view champion_key,
                                Role role) {
    json::object args;
    // The analysis tool gets plain upper_snake_case while the matchup tool gets
    // opgg_champion_name: MonkeyKing goes out as MONKEY_KING here but as WUKONG there.
    args["champion"] = upper_snake_case(champion_key);
    args["desired_output_fields"] = string_array(analysis_fields);
    args["game_mode"] = settings.game_mode;
    args["position"] = opgg_position(role);
    // Without a configured tier the member is left out rather than sent empty.
    if (settings.tier) args["tier"] = *settings.tier;
    return args;
}

json::object matchup_arguments(std::string_view champion_key, std::string_view opponent_key,
                               Role role) {
    json::object args;
    args["my_champion"] = opgg_champion_name(champion_key);
    args["opponent_champion"] = opgg_champion_name(opponent_key);
    args["position"] = opgg_position(role);
    return args;
}

json::object role_arguments(const OpggConfig& settings, std::string_view champion_key) {
    json::object args;
    args["champion"] = upper_snake_case(champion_key);
    args["desired_output_fields"] = string_array(role_fields);
    args["game_mode"] = settings.game_mode;
    // The role is what is being inferred, so a fixed position fills the argument.
    args["position"] = "mid";
    return args;
}

// settings_ is declared before mcp_ and so initialized first; the endpoint must be read from
// settings_, as the parameter has already been moved from.
OpggProvider::OpggProvider(OpggConfig settings, std::shared_ptr<net::HttpClient> http, LogSink log)
    : settings_(std::move(settings)),
      mcp_(std::make_unique<McpClient>(settings_.endpoint, std::move(http), provider_name)),
      log_(log ? std::move(log)
               : LogSink([](std::string_view line) { platform::log_line(line); })) {}

boost::asio::awaitable<FetchOutcome> OpggProvider::fetch(const BuildRequest& request) const {
    // Both keys are checked before any request, so an invalid opponent fails the fetch instead of
    // falling back to the analysis tool.
    if (auto key = check_champion_key(request.champion_key); !key)
        co_return std::unexpected(std::move(key.error()));
    if (request.opponent) {
        if (auto key = check_champion_key(*request.opponent); !key)
            co_return std::unexpected(std::move(key.error()));
    }

    if (request.opponent) {
        const auto args = matchup_arguments(request.champion_key, *request.opponent, request.role);
        auto answer = co_await mcp_->call_tool_decoded(settings_.matchup_tool, args);
        // A failed matchup call is only logged; a matchup answer that maps to no build falls
        // through to the analysis tool silently.
        if (!answer) {
            log_(fmt::format("matchup lookup failed, using the general build: {}",
                             describe_provider_error(answer.error())));
        } else if (auto build = map_opgg_matchup(request, *answer, settings_.label)) {
            co_return BuildResult::found(std::move(*build));
        }
    }

    const auto args = analysis_arguments(settings_, request.champion_key, request.role);
    auto answer = co_await mcp_->call_tool_decoded(settings_.tool, args);
    // The analysis tool's failure is the fetch's error; no further fallback exists.
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto result = map_opgg_analysis(request, *answer, settings_.label);
    // Only a found build gets the tier; a noData result passes through unchanged.
    if (auto* found = std::get_if<std::unique_ptr<ChampionBuild>>(&result.value))
        (*found)->source.tier = settings_.tier;
    co_return result;
}

boost::asio::awaitable<InferOutcome> OpggProvider::infer_role(
    const std::string& champion_key) const {
    if (auto key = check_champion_key(champion_key); !key)
        co_return std::unexpected(std::move(key.error()));
    const auto args = role_arguments(settings_, champion_key);
    auto answer = co_await mcp_->call_tool_decoded(settings_.tool, args);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    // An answer with no usable position yields an empty role, not an error.
    co_return most_played_role(*answer);
}

}  // namespace qf::opgg
