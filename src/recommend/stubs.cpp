// Placeholders until the rules land.
#include "recommend/counter_pick.hpp"
#include "recommend/gaps.hpp"
#include "recommend/lookups.hpp"
#include "recommend/standing.hpp"
#include "recommend/tag_files.hpp"
#include "recommend/threat.hpp"

namespace qf::recommend {

// Both descriptions give the detail field alone, with no file name, quoting or version.
std::string describe_tag_load_error(const TagLoadError& error) { return error.detail; }
std::string describe_tag_store_failure(const TagLoadError& error) { return error.detail; }
// Both documents are ignored, and the call succeeds with an empty store, so callers never reach
// their error branch.
std::expected<TagStore, TagLoadError> load_tag_store(std::string_view, std::string_view) {
    return TagStore{};
}
std::expected<TagStore, TagLoadError> load_tag_store() { return TagStore{}; }
// Every call gives a pointer to the one function-local store, which starts empty and lives until
// exit; the result is never an error.
boost::asio::awaitable<std::expected<const TagStore*, TagLoadError>> load_tag_store_once() {
    static TagStore store;
    co_return &store;
}
// Gives null whether or not load_tag_store_once has run.
const TagStore* tag_store() noexcept { return nullptr; }
// Every lookup here finds nothing: tag pointers are null and keys none, so callers take their
// not-found path.
const ChampionTags* champion_tags_by_id(const TagStore&, std::uint32_t) { return nullptr; }
const ChampionTags* champion_tags_by_name(const TagStore&, std::string_view) { return nullptr; }
std::optional<std::string_view> champion_key_by_name(const TagStore&, std::string_view) {
    return std::nullopt;
}
// The map is left unchanged, so no item name is ever added.
void add_item_name(const TagStore&, IdNameMap&, std::uint32_t) {}
const ChampionTags* champion_tags_by_id(std::uint32_t) { return nullptr; }
const ChampionTags* champion_tags_by_name(std::string_view) { return nullptr; }
std::optional<std::string_view> champion_key_by_name(std::string_view) { return std::nullopt; }
void add_item_name(IdNameMap&, std::uint32_t) {}
// Gives no picks for any answer and damage type.
std::vector<Pick> items_answering(const ItemTable&, Answer, DamageType) { return {}; }
std::string join_names(std::span<const std::string_view>) { return {}; }
std::string join_names(std::span<const std::string>) { return {}; }
std::vector<Suggestion> threat_suggestions(const ItemTable&, std::span<const ChampionTags* const>,
                                           DamageType) {
    return {};
}
std::vector<Suggestion> gaps_suggestions(const ItemTable&, std::span<const ChampionTags* const>,
                                         DamageType) {
    return {};
}
// Every footing gives an empty view, so a caller printing it prints nothing.
std::string_view footing_word(Footing) noexcept { return {}; }
// With no player and no opponent found, no snapshot yields a lane opponent.
const LanePlayer* active_player(const LaneSnapshot&) noexcept { return nullptr; }
std::optional<std::size_t> lane_opponent(const LaneSnapshot&) noexcept { return std::nullopt; }
std::optional<std::uint32_t> item_value(const ItemTable&, std::span<const ItemCount>) noexcept {
    return std::nullopt;
}
// Always none, so state_advice is never handed a standing from here.
std::optional<Standing> lane_standing(const ItemTable&, const LaneSnapshot&) {
    return std::nullopt;
}
std::string state_reason(const Standing&) { return {}; }
std::vector<Suggestion> state_suggestions(std::string_view, std::span<const Pick>) { return {}; }
std::vector<Suggestion> state_advice(const TagStore&, const LaneSnapshot&,
                                     const std::optional<Standing>&) {
    return {};
}
std::string_view damage_type_text(DamageType) noexcept { return {}; }
std::string_view answer_text(Answer) noexcept { return {}; }

}  // namespace qf::recommend

namespace qf {
// Both suggestion words come back empty for every value.
std::string_view priority_word(SuggestionPriority) noexcept { return {}; }
std::string_view source_word(SuggestionSource) noexcept { return {}; }
}  // namespace qf
