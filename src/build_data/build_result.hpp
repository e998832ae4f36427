#pragma once
// The answer of every build lookup, whichever provider gave it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "build_data/role.hpp"

namespace qf {

enum class SkillSlot : std::uint8_t { Q, W, E, R };
enum class LaneAdvantage : std::uint8_t { ours, theirs, even };

struct ChampionRef {
    std::string key;
    std::string name;
    std::optional<std::uint32_t> id;
};

struct BuildSource {
    std::string provider_label;
    std::optional<std::string> patch;
    std::optional<std::string> region;
    std::optional<std::string> tier;
    std::optional<std::string> updated_at;
};

// Rates are fractions between 0 and 1.
struct BuildStats {
    std::optional<std::uint64_t> games;
    std::optional<double> win_rate;
    std::optional<double> pick_rate;
    std::optional<double> ban_rate;
};

struct MatchupNote {
    ChampionRef opponent;
    std::optional<std::string> tip;
    std::optional<LaneAdvantage> lane_advantage;
    std::optional<std::string> play_style;
};

struct NamedId {
    std::uint32_t id = 0;
    std::optional<std::string> name;
};

// One purchase decision; several groups in a list are alternatives.
struct ItemGroup {
    std::vector<NamedId> items;
    std::optional<BuildStats> stats;
    std::optional<std::string> label;
};

struct BuildItems {
    std::vector<ItemGroup> starters;
    std::vector<ItemGroup> boots;
    std::vector<ItemGroup> core;
    std::vector<ItemGroup> situational;

    // No item group in any of the four lists.
    bool empty() const noexcept {
        return starters.empty() && boots.empty() && core.empty() && situational.empty();
    }
};

struct RunePage {
    std::optional<std::uint32_t> primary_style;
    std::optional<std::uint32_t> secondary_style;
    std::vector<std::uint32_t> primary;  // the keystone first
    std::vector<std::uint32_t> secondary;
    std::vector<std::uint32_t> shards;
    std::optional<BuildStats> stats;
    std::optional<std::string> label;
};

struct SummonerSet {
    std::vector<NamedId> spells;
    std::optional<BuildStats> stats;
};

struct SkillPlan {
    std::vector<SkillSlot> priority;  // maxing order
    std::vector<SkillSlot> order;     // the ability taken at each level
};

struct ChampionBuild {
    ChampionRef champion;
    Role role = Role::top;
    BuildSource source;
    std::optional<BuildStats> stats;
    std::optional<MatchupNote> matchup;  // only when really filtered to one opponent
    BuildItems items;
    std::vector<RunePage> runes;
    std::vector<SummonerSet> summoners;
    SkillPlan skills;
};

struct NoBuildData {
    std::string champion_key;
    std::string champion_name;  // the key when no display name was known
    Role role = Role::top;
    std::string detail;
};

// found (a heap-held build, so the result itself stays small) or noData.
struct BuildResult {
    std::variant<std::unique_ptr<ChampionBuild>, NoBuildData> value;

    static BuildResult found(ChampionBuild build) {
        return {std::make_unique<ChampionBuild>(std::move(build))};
    }
    static BuildResult no_data(NoBuildData answer) { return {std::move(answer)}; }

    const ChampionBuild* build() const noexcept {
        const auto* p = std::get_if<std::unique_ptr<ChampionBuild>>(&value);
        return p ? p->get() : nullptr;
    }
    const NoBuildData* no_data() const noexcept { return std::get_if<NoBuildData>(&value); }
};

}  // namespace qf
