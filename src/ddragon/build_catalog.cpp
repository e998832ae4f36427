#include "ddragon/build_catalog.hpp"

#include <algorithm>

#include "ddragon/documents.hpp"
#include "text/decimal.hpp"

namespace qf::ddragon {
namespace {

// Fails the build with "<file>: <description>".
template <class T>
std::expected<T, DdragonError> unreadable(std::string_view file, const json::ReadError& error) {
    return std::unexpected(
        DdragonError::unreadable(std::string(file) + ": " + json::describe_read_error(error)));
}

// A later record's non-empty icon or name replaces the earlier one, each map on its own.
void add_perk(DdragonCatalog& catalog, std::uint32_t id, const std::string& icon,
              const std::string& name) {
    if (!icon.empty()) catalog.perks.insert_or_assign(id, icon);
    if (!name.empty()) catalog.perk_names.insert_or_assign(id, name);
}

// Bytewise, as unsigned values: capitals before small letters, a prefix before what it starts.
bool name_before(const CatalogChampion& a, const CatalogChampion& b) {
    return std::ranges::lexicographical_compare(a.name, b.name, [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

}  // namespace

std::expected<DdragonCatalog, DdragonError> build_catalog(std::string version,
                                                          std::string_view champion_json,
                                                          std::string_view summoner_json,
                                                          std::string_view runes_json) {
    auto champions = read_champion_file(champion_json);
    if (!champions) return unreadable<DdragonCatalog>("champion.json", champions.error());
    auto summoners = read_summoner_file(summoner_json);
    if (!summoners) return unreadable<DdragonCatalog>("summoner.json", summoners.error());
    auto styles = read_rune_styles(runes_json);
    if (!styles) return unreadable<DdragonCatalog>("runesReforged.json", styles.error());

    DdragonCatalog catalog;
    catalog.version = std::move(version);

    for (auto& [member, entry] : summoners->data) {
        // A spell's `key` is its id.
        const auto id = text::parse_u32(entry.key);
        if (!id || entry.image.full.empty()) continue;
        catalog.spells.insert_or_assign(*id, std::move(entry.image.full));
    }

    // Runes come after their style, so a rune that reuses the style's id wins.
    for (const auto& style : *styles) {
        add_perk(catalog, style.id, style.icon, style.name);
        for (const auto& slot : style.slots)
            for (const auto& rune : slot.runes) add_perk(catalog, rune.id, rune.icon, rune.name);
    }
    // The built-in shards come last and always win.
    for (const auto& shard : STAT_SHARDS) {
        std::string icon(stat_shard_folder);
        icon += '/';
        icon += shard.icon;
        catalog.perks.insert_or_assign(shard.id, std::move(icon));
        catalog.perk_names.insert_or_assign(shard.id, std::string(shard.name));
    }

    catalog.champions.reserve(champions->data.size());
    for (auto& [member, entry] : champions->data) {
        if (entry.id.empty() || entry.name.empty()) continue;
        catalog.champions.push_back({std::move(entry.id), std::move(entry.name)});
    }
    std::ranges::sort(catalog.champions, name_before);
    return catalog;
}

}  // namespace qf::ddragon
