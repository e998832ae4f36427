#pragma once
// The tag store: the process-wide, read-only tables built once from the embedded tag files.
//
//   // in a loop, before its first lookup:
//   auto store = co_await recommend::load_tag_store_once();
//   if (!store) {
//       platform::log_line(recommend::describe_tag_store_failure(store.error()));
//       co_return;  // a build whose tag files do not load: this task ends
//   }
//   const auto& items = (*store)->items;
//
// A failed load leaves the store empty; the next caller runs the whole load again.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>

#include "recommend/tags.hpp"

namespace qf::recommend {

namespace detail {
// Hashing for text keys that lets lookups take a string_view without a copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};
}  // namespace detail

using TextMap = std::unordered_map<std::string, std::string, detail::TextHash, std::equal_to<>>;
using ItemTable = std::unordered_map<std::uint32_t, ItemTags>;

struct TagStore {
    std::unordered_map<std::string, ChampionTags, detail::TextHash, std::equal_to<>>
        champions;                                             // champion key -> tags
    std::unordered_map<std::uint32_t, std::string> key_by_id;  // champion id -> key
    TextMap key_by_name;                                       // display name -> key
    ItemTable items;                                           // item id -> tags
};

enum class TagLoadErrorKind : std::uint8_t {
    ChampionsUnreadable,  // detail: the reader's description
    ItemsUnreadable,      // detail: the reader's description
    ChampionsVersion,     // version: the one found
    ItemsVersion,         // version: the one found
    BadItemKey,           // detail: the key as written
};

struct TagLoadError {
    TagLoadErrorKind kind = TagLoadErrorKind::ChampionsUnreadable;
    std::string detail;
    std::uint32_t version = 0;
};

// "champions.json: {}", "items.json: {}", "{} declares schema version {}, this build reads 1",
// "items.json: {} is not an item id".
std::string describe_tag_load_error(const TagLoadError& error);
// `committed tag files: "<the error text>"` (the text in its quoted form): the one line a task
// writes before it ends for a build whose tag files do not load.
std::string describe_tag_store_failure(const TagLoadError& error);

inline constexpr std::uint32_t tag_schema_version = 1;

// Builds a store from the two documents. Faults in this order: champions syntax, items
// syntax, champions version, items version, item keys. Duplicate champion ids or names, and
// item keys naming one id ("1001", "+01001"): the later record in file order wins.
std::expected<TagStore, TagLoadError> load_tag_store(std::string_view champions_json,
                                                     std::string_view items_json);
// The same from the embedded files.
std::expected<TagStore, TagLoadError> load_tag_store();

// Fills the process-wide store from the embedded files unless it is filled already. Callers
// arriving while a fill runs wait for it.
boost::asio::awaitable<std::expected<const TagStore*, TagLoadError>> load_tag_store_once();

// The process-wide store, or null while it is not filled.
const TagStore* tag_store() noexcept;

}  // namespace qf::recommend
