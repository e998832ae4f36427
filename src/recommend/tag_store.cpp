/*
 * Builds the tag store from the two tag documents and keeps one process-wide copy. load_tag_store
 * parses both files with the strict readers, checks each schema version against
 * tag_schema_version, parses every item key as a number, and then fills the hash maps so that
 * later records win. load_tag_store_once fills a once-cell from the embedded files. tag_store
 * reads that cell without waiting and gives null until a fill has succeeded.
 */
#include "recommend/tag_store.hpp"

#include <fmt/format.h>

#include "json/quoted.hpp"
#include "recommend/embedded_tags.hpp"
#include "recommend/tag_files.hpp"
#include "runtime/once_cell.hpp"
#include "text/decimal.hpp"

namespace qf::recommend {

namespace {

// TAG_STORE: filled once, never emptied, lives until the process ends.
runtime::OnceCell<TagStore>& tag_store_cell() {
    // The cell is made with new and never deleted, so no destructor runs at exit and the pointers
    // handed out stay valid until the process ends.
    static runtime::OnceCell<TagStore>* cell = new runtime::OnceCell<TagStore>();
    return *cell;
}

}  // namespace

std::string describe_tag_load_error(const TagLoadError& error) {
    switch (error.kind) {
        case TagLoadErrorKind::ChampionsUnreadable:
            return fmt::format("champions.json: {}", error.detail);
        case TagLoadErrorKind::ItemsUnreadable:
            return fmt::format("items.json: {}", error.detail);
        case TagLoadErrorKind::ChampionsVersion:
            return fmt::format("champions.json declares schema version {}, this build reads {}",
                               error.version, tag_schema_version);
        case TagLoadErrorKind::ItemsVersion:
            return fmt::format("items.json declares schema version {}, this build reads {}",
                               error.version, tag_schema_version);
        case TagLoadErrorKind::BadItemKey:
            return fmt::format("items.json: {} is not an item id", error.detail);
    }
    // Reached only for a kind outside the enumerators, which can come only from a cast; the detail
    // is given as it stands.
    return error.detail;
}

std::string describe_tag_store_failure(const TagLoadError& error) {
    return fmt::format("committed tag files: {}", json::quoted(describe_tag_load_error(error)));
}

std::expected<TagStore, TagLoadError> load_tag_store(std::string_view champions_json,
                                                     std::string_view items_json) {
    auto champions = read_champion_tag_file(champions_json);
    if (!champions)
        return std::unexpected(TagLoadError{TagLoadErrorKind::ChampionsUnreadable,
                                            json::describe_read_error(champions.error())});
    auto items = read_item_tag_file(items_json);
    if (!items)
        return std::unexpected(TagLoadError{TagLoadErrorKind::ItemsUnreadable,
                                            json::describe_read_error(items.error())});
    // Versions are checked only after both files parse, so a syntax fault in items.json is
    // reported ahead of a wrong champions version.
    if (champions->schema_version != tag_schema_version)
        return std::unexpected(
            TagLoadError{TagLoadErrorKind::ChampionsVersion, {}, champions->schema_version});
    if (items->schema_version != tag_schema_version)
        return std::unexpected(
            TagLoadError{TagLoadErrorKind::ItemsVersion, {}, items->schema_version});

    std::vector<std::uint32_t> item_ids;
    item_ids.reserve(items->items.size());
    // Every key is parsed before any record is stored, so one key that parse_u32 rejects fails the
    // whole load with that key as detail.
    for (const auto& [key, tags] : items->items) {
        auto id = text::parse_u32(key);
        if (!id) return std::unexpected(TagLoadError{TagLoadErrorKind::BadItemKey, key});
        item_ids.push_back(*id);
    }

    // Walking from the end of each file, the first record met for a key, an id or a name is
    // the one that stands later in file order: that one wins.
    TagStore store;
    auto& records = champions->champions;
    store.champions.reserve(records.size());
    store.key_by_id.reserve(records.size());
    store.key_by_name.reserve(records.size());
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        auto& [key, tags] = *it;
        // Walking backward, the last record for a key is met first and kept; earlier repeats are
        // skipped before they touch the id and name maps. The same first-met rule holds per id and
        // per name: records with id 7 under keys "A" and then "B" leave key_by_id[7] as "B". The
        // kept records are moved out of the parsed file.
        if (store.champions.contains(key)) continue;
        store.key_by_id.try_emplace(tags.id, key);
        store.key_by_name.try_emplace(tags.name, key);
        store.champions.emplace(std::move(key), std::move(tags));
    }
    store.items.reserve(items->items.size());
    // `i-- > 0` counts from size−1 down to 0 without wrapping the unsigned index, and skips the
    // loop for an empty file. If keys "1001" at index 0 and "+01001" at index 3 name one id, index
    // 3 is met first and stays.
    for (std::size_t i = items->items.size(); i-- > 0;)
        store.items.try_emplace(item_ids[i], std::move(items->items[i].second));
    return store;
}

std::expected<TagStore, TagLoadError> load_tag_store() {
    return load_tag_store(embedded_champions_json(), embedded_items_json());
}

boost::asio::awaitable<std::expected<const TagStore*, TagLoadError>> load_tag_store_once() {
    auto fill = []() -> boost::asio::awaitable<std::expected<TagStore, TagLoadError>> {
        co_return load_tag_store();
    };
    // The lambda itself is passed, not its result, so the load runs only when the cell is empty; a
    // failed fill leaves the cell empty and hands the error back.
    co_return co_await tag_store_cell().get_or_try_init(fill);
}

const TagStore* tag_store() noexcept { return tag_store_cell().get(); }

}  // namespace qf::recommend
