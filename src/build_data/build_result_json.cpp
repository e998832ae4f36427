/*
 * Serializes a BuildResult to JSON through json::Writer, with one write overload per build type.
 * write_build_result picks the found or noData branch, and each overload opens an Object or Array
 * on the writer it is given, fills it and ends it. Optional fields and empty lists are left out
 * rather than written as null; write_optional_count is the exception and writes null for an absent
 * count. The forward declarations let composite writers call element overloads that are defined
 * further down.
 */
#include "build_data/build_result_json.hpp"

#include <array>

namespace qf {
namespace {

using json::Array;
using json::Object;
using json::Writer;

void write(Writer& w, const ItemGroup& group);
void write(Writer& w, const RunePage& page);
void write(Writer& w, const SummonerSet& set);
void write(Writer& w, SkillSlot slot);
void write(Writer& w, const NamedId& named);

// An absent value leaves the key out entirely rather than writing null; optional_rate below does
// the same for rates.
void optional_text(Object& o, std::string_view key, const std::optional<std::string>& text) {
    if (text) o.key(key).string(*text);
}

void optional_rate(Object& o, std::string_view key, std::optional<double> rate) {
    if (rate) o.key(key).f64(*rate);
}

void write(Writer& w, const ChampionRef& ref) {
    Object o(w);
    o.key("key").string(ref.key);
    o.key("name").string(ref.name);
    if (ref.id) o.key("id").u64(*ref.id);
    o.end();
}

void write(Writer& w, const BuildSource& source) {
    Object o(w);
    o.key("providerLabel").string(source.provider_label);
    optional_text(o, "patch", source.patch);
    optional_text(o, "region", source.region);
    optional_text(o, "tier", source.tier);
    optional_text(o, "updatedAt", source.updated_at);
    o.end();
}

void write(Writer& w, const BuildStats& stats) {
    Object o(w);
    // The outer check writes the games key only when a count exists, so write_optional_count's
    // null branch is never reached from here.
    if (stats.games) write_optional_count(o, "games", stats.games);
    optional_rate(o, "winRate", stats.win_rate);
    optional_rate(o, "pickRate", stats.pick_rate);
    optional_rate(o, "banRate", stats.ban_rate);
    o.end();
}

void write(Writer& w, LaneAdvantage advantage) {
    // Indexed by the enum's underlying value, so this order must match LaneAdvantage's
    // declaration: ours is 0, theirs 1, even 2.
    static constexpr std::array<std::string_view, 3> words{"ours", "theirs", "even"};
    w.string(words[static_cast<std::size_t>(advantage)]);
}

void write(Writer& w, const MatchupNote& note) {
    Object o(w);
    write(o.key("opponent"), note.opponent);
    optional_text(o, "tip", note.tip);
    if (note.lane_advantage) write(o.key("laneAdvantage"), *note.lane_advantage);
    optional_text(o, "playStyle", note.play_style);
    o.end();
}

void write(Writer& w, const NamedId& named) {
    Object o(w);
    o.key("id").u64(named.id);
    optional_text(o, "name", named.name);
    o.end();
}

template <class T>
void write_array(Writer& w, const std::vector<T>& values) {
    Array a(w);
    // Each element gets its own writer slot from next(), and the element type selects the matching
    // write overload.
    for (const auto& value : values) write(a.next(), value);
    a.end();
}

template <class T>
void nonempty_array(Object& o, std::string_view key, const std::vector<T>& values) {
    // Empty lists leave the key out. This differs from a direct write_array, which ItemGroup and
    // SummonerSet use so that their items and spells keys are always present.
    if (!values.empty()) write_array(o.key(key), values);
}

void write(Writer& w, const ItemGroup& group) {
    Object o(w);
    write_array(o.key("items"), group.items);
    if (group.stats) write(o.key("stats"), *group.stats);
    optional_text(o, "label", group.label);
    o.end();
}

void write(Writer& w, const BuildItems& items) {
    Object o(w);
    nonempty_array(o, "starters", items.starters);
    nonempty_array(o, "boots", items.boots);
    nonempty_array(o, "core", items.core);
    nonempty_array(o, "situational", items.situational);
    o.end();
}

void nonempty_ids(Object& o, std::string_view key, const std::vector<std::uint32_t>& ids) {
    if (!ids.empty()) write_id_list(o, key, ids);
}

void write(Writer& w, const RunePage& page) {
    Object o(w);
    if (page.primary_style) o.key("primaryStyle").u64(*page.primary_style);
    if (page.secondary_style) o.key("secondaryStyle").u64(*page.secondary_style);
    nonempty_ids(o, "primary", page.primary);
    nonempty_ids(o, "secondary", page.secondary);
    nonempty_ids(o, "shards", page.shards);
    if (page.stats) write(o.key("stats"), *page.stats);
    optional_text(o, "label", page.label);
    o.end();
}

void write(Writer& w, const SummonerSet& set) {
    Object o(w);
    write_array(o.key("spells"), set.spells);
    if (set.stats) write(o.key("stats"), *set.stats);
    o.end();
}

void write(Writer& w, SkillSlot slot) {
    static constexpr std::string_view letters = "QWER";
    // The slot's underlying value picks one letter: W is 1, so substr(1, 1) gives "W". The letter
    // order must match SkillSlot's declaration.
    w.string(letters.substr(static_cast<std::size_t>(slot), 1));
}

void write(Writer& w, const SkillPlan& plan) {
    Object o(w);
    nonempty_array(o, "priority", plan.priority);
    nonempty_array(o, "order", plan.order);
    o.end();
}

void write(Writer& w, const ChampionBuild& build) {
    Object o(w);
    // The status key marks the alternative: "found" here, "noData" in the NoBuildData overload.
    write_tag(o, "status", "found");
    write(o.key("champion"), build.champion);
    o.key("role").string(role_word(build.role));
    write(o.key("source"), build.source);
    if (build.stats) write(o.key("stats"), *build.stats);
    if (build.matchup) write(o.key("matchup"), *build.matchup);
    // items and skills are always written, even as objects with no keys when every list inside
    // them is empty.
    write(o.key("items"), build.items);
    nonempty_array(o, "runes", build.runes);
    nonempty_array(o, "summoners", build.summoners);
    write(o.key("skills"), build.skills);
    o.end();
}

void write(Writer& w, const NoBuildData& answer) {
    Object o(w);
    write_tag(o, "status", "noData");
    o.key("championKey").string(answer.champion_key);
    o.key("championName").string(answer.champion_name);
    o.key("role").string(role_word(answer.role));
    o.key("detail").string(answer.detail);
    o.end();
}

}  // namespace

// A found result goes to the ChampionBuild overload; otherwise the NoBuildData alternative is
// written.
void write_build_result(Writer& writer, const BuildResult& result) {
    if (const auto* build = result.build())
        write(writer, *build);
    else
        write(writer, *result.no_data());
}

void write_tag(Object& object, std::string_view key, std::string_view text) {
    object.key(key).string(text);
}

// Writes the key and the array unconditionally; nonempty_ids is the guarded caller used for rune
// lists.
void write_id_list(Object& object, std::string_view key, std::span<const std::uint32_t> ids) {
    Array a(object.key(key));
    for (const auto id : ids) a.next().u64(id);
    a.end();
}

// Unlike the other optional helpers, an absent count still writes its key, with null as the value.
void write_optional_count(Object& object, std::string_view key,
                          std::optional<std::uint64_t> count) {
    auto& w = object.key(key);
    if (count)
        w.u64(*count);
    else
        w.null();
}

}  // namespace qf
