#pragma once
// The catalogue as the page receives it: one compact object, members version, champions
// ([{key, name}], in the catalogue's order), spells, perks, perkNames ({"<id>": text}).

#include "ddragon/catalog.hpp"
#include "json/writer.hpp"

namespace qf::ddragon {

void write_catalog(json::Writer& w, const DdragonCatalog& catalog);

}  // namespace qf::ddragon
