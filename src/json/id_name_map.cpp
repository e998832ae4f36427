/*
 * Writes an id-to-name map as one JSON object member, keyed by each id in decimal.
 */
#include "json/id_name_map.hpp"

#include <charconv>

namespace qf {

void write_id_name_map(json::Object& object, std::string_view key, const IdNameMap& map) {
    json::Object entries(object.key(key));
    for (const auto& [id, name] : map) {
        // Twelve bytes hold the ten digits of the largest u32 (4294967295), so to_chars cannot run
        // out of room.
        char digits[12];
        const auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
        entries.key(std::string_view(digits, static_cast<std::size_t>(end - digits))).string(name);
    }
    entries.end();
}

}  // namespace qf
