/*
 * Writes the JSON forms of the champion-select and live-game advice through json::Writer and its
 * Object and Array helpers. Each writer opens an object on the writer it is given, writes its
 * members in a fixed order and ends it. write_lcu_suggestions and write_game_state are built from
 * write_suggestions, which calls write_suggestion once per element, and from write_standing. Both
 * finish with the item-name map. Every nested value goes through the writer that key() or next()
 * returns, so members are written one after another before end().
 */
#include "app/event_payloads.hpp"

namespace qf {
namespace {

// An absent text becomes null rather than a missing member, so the key is always present.
void optional_string(json::Writer& writer, const std::optional<std::string>& text) {
    if (text) {
        writer.string(*text);
    } else {
        writer.null();
    }
}

}  // namespace

void write_suggestion(json::Writer& writer, const Suggestion& suggestion) {
    json::Object object(writer);
    object.key("itemId").u64(suggestion.item_id);
    // Priority and source are enums, written as their words rather than as numbers.
    object.key("priority").string(priority_word(suggestion.priority));
    object.key("reason").string(suggestion.reason);
    object.key("source").string(source_word(suggestion.source));
    object.end();
}

void write_suggestions(json::Object& object, std::string_view key,
                       std::span<const Suggestion> suggestions) {
    // The array is opened on the writer that the member key returns. An empty span still produces
    // [] because the array is opened and ended either way.
    json::Array array(object.key(key));
    for (const auto& suggestion : suggestions) write_suggestion(array.next(), suggestion);
    array.end();
}

void write_standing(json::Writer& writer, const recommend::Standing& standing) {
    json::Object object(writer);
    object.key("footing").string(recommend::footing_word(standing.footing));
    object.key("opponent").string(standing.opponent);
    object.key("goldDelta").i64(standing.gold_delta);
    object.key("levelDelta").i64(standing.level_delta);
    object.key("goldInHand").u64(standing.gold_in_hand);
    object.end();
}

void write_lcu_suggestions(json::Writer& writer, const LcuSuggestions& suggestions) {
    json::Object object(writer);
    write_suggestions(object, "threat", suggestions.threat);
    write_suggestions(object, "gaps", suggestions.gaps);
    write_id_name_map(object, "itemNames", suggestions.item_names);
    object.end();
}

void write_game_state(json::Writer& writer, const GameState& state) {
    json::Object object(writer);
    // With no playing state the object holds only the event member and is closed at once.
    if (!state.playing) {
        object.key("event").string("noGame");
        object.end();
        return;
    }
    const auto& playing = *state.playing;
    object.key("event").string("playing");
    // Absent champion, key, role and standing are written as null, so a "playing" object always
    // carries these members.
    optional_string(object.key("champion"), playing.champion);
    optional_string(object.key("championKey"), playing.champion_key);
    if (playing.role) {
        object.key("role").string(role_word(*playing.role));
    } else {
        object.key("role").null();
    }
    object.key("level").u64(playing.level);
    object.key("gameTime").f64(playing.game_time);
    if (playing.standing) {
        write_standing(object.key("standing"), *playing.standing);
    } else {
        object.key("standing").null();
    }
    // opponentKey is the only member left out entirely when absent, rather than written as null.
    if (playing.opponent_key) object.key("opponentKey").string(*playing.opponent_key);
    write_suggestions(object, "threat", playing.threat);
    write_suggestions(object, "state", playing.state);
    write_id_name_map(object, "itemNames", playing.item_names);
    object.end();
}

}  // namespace qf
