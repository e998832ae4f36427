#pragma once
// Turning the three Data Dragon documents into the catalogue.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ddragon/catalog.hpp"
#include "ddragon/error.hpp"

namespace qf::ddragon {

// Reads champion.json, summoner.json and runesReforged.json in that order; the first that does
// not read fails the build as Unreadable "<file>: <reader's description>". After that nothing
// fails: entries without what the page needs are passed over. The version becomes the
// catalogue's own.
std::expected<DdragonCatalog, DdragonError> build_catalog(std::string version,
                                                          std::string_view champion_json,
                                                          std::string_view summoner_json,
                                                          std::string_view runes_json);

// A summoner spell's `key` as its id: decimal digits (leading zeros allowed) after at most one
// "+", the whole text, at most 4294967295.
std::optional<std::uint32_t> spell_id_from_key(std::string_view key);

}  // namespace qf::ddragon
