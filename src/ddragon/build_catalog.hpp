#pragma once
// Turning the three Data Dragon documents into the catalogue.

#include <expected>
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

}  // namespace qf::ddragon
