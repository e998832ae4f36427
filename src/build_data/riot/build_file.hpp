#pragma once
// The local build file: one prepared build for one champion in one role, as JSON.
//
// Forgiving about what is missing (every member optional, unlisted members ignored) and strict
// about what is present (exact kinds, ranges and words, no member twice). One bad value fails
// the whole file.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_data/build_result.hpp"
#include "build_data/role.hpp"
#include "json/read_error.hpp"

namespace qf {

// A statistics sample; each value says whether the file gave it.
struct FileStats {
    std::optional<std::uint64_t> games;
    std::optional<double> win_rate;
    std::optional<double> pick_rate;
    std::optional<double> ban_rate;

    bool any() const noexcept { return games || win_rate || pick_rate || ban_rate; }
};

struct FileChampion {
    std::optional<std::string> key;
    std::optional<std::string> name;
    std::optional<std::uint32_t> id;
};

struct FileItemGroup {
    std::optional<std::string> label;
    std::vector<std::uint32_t> items;  // buying order
    FileStats stats;                   // written flat in the group's object
};

struct FileItems {
    std::vector<FileItemGroup> starters;
    std::vector<FileItemGroup> boots;
    std::vector<FileItemGroup> core;
    std::vector<FileItemGroup> situational;
};

struct FileRunePage {
    std::optional<std::string> label;
    std::optional<std::uint32_t> primary_style;
    std::optional<std::uint32_t> secondary_style;
    std::vector<std::uint32_t> primary;  // keystone first
    std::vector<std::uint32_t> secondary;
    std::vector<std::uint32_t> shards;
    FileStats stats;  // flat
};

struct FileSummonerSet {
    std::vector<std::uint32_t> spells;
    FileStats stats;  // flat
};

struct FileSkills {
    std::vector<SkillSlot> priority;
    std::vector<SkillSlot> order;
};

struct BuildFile {
    std::uint32_t schema_version = 1;
    std::optional<FileChampion> champion;
    std::optional<Role> role;
    std::optional<std::string> patch;
    std::optional<std::string> region;
    std::optional<std::string> tier;
    std::optional<std::string> updated_at;  // free form
    std::optional<FileStats> stats;
    FileItems items;
    std::vector<FileRunePage> runes;
    std::vector<FileSummonerSet> summoners;
    FileSkills skills;
};

// Reads the whole text in one pass. A failure carries the reader's message, line and column.
std::expected<BuildFile, json::ReadError> parse_build_file(std::string_view text);

}  // namespace qf
