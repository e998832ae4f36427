/*
 * Streams the catalogue through nested JSON writer scopes, closing each one with end() in the
 * reverse order of opening.
 */
#include "ddragon/catalog_json.hpp"

namespace qf::ddragon {

void write_catalog(json::Writer& w, const DdragonCatalog& catalog) {
    json::Object o(w);
    o.key("version").string(catalog.version);
    json::Array champions(o.key("champions"));
    for (const auto& champion : catalog.champions) {
        json::Object c(champions.next());
        c.key("key").string(champion.key);
        c.key("name").string(champion.name);
        // Each champion object is closed before the array opens the next one. The array is closed
        // before the map members follow.
        c.end();
    }
    champions.end();
    write_id_name_map(o, "spells", catalog.spells);
    write_id_name_map(o, "perks", catalog.perks);
    write_id_name_map(o, "perkNames", catalog.perk_names);
    o.end();
}

}  // namespace qf::ddragon
