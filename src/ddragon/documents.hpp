#pragma once
// The three Data Dragon documents the catalogue is built from, read strictly: only the members
// below are looked at; an absent one takes its default, a present one of another JSON type
// (null included) fails the document, and a member named twice in one record fails it. Inside
// a `data` object a repeated name replaces the earlier entry. Ids are decimal digits alone,
// at most 4294967295.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/read_error.hpp"

namespace qf::ddragon {

struct ChampionEntry {
    std::string id;
    std::string name;
};
struct ChampionFile {
    std::unordered_map<std::string, ChampionEntry> data;
};

struct SummonerImage {
    std::string full;
};
struct SummonerEntry {
    std::string key;  // the spell's numeric id, as text
    SummonerImage image;
};
struct SummonerFile {
    std::unordered_map<std::string, SummonerEntry> data;
};

struct Rune {
    std::uint32_t id = 0;
    std::string icon;
    std::string name;
};
struct RuneSlot {
    std::vector<Rune> runes;
};
struct RuneStyle {
    std::uint32_t id = 0;
    std::string icon;
    std::string name;
    std::vector<RuneSlot> slots;
};

// Each reads one whole document; only white space may follow its value.
json::ReadResult<ChampionFile> read_champion_file(std::string_view body);
json::ReadResult<SummonerFile> read_summoner_file(std::string_view body);
json::ReadResult<std::vector<RuneStyle>> read_rune_styles(std::string_view body);

}  // namespace qf::ddragon
