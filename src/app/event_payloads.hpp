#pragma once
// The payloads of "lcu:suggestions" and "game:state" and their JSON forms.
//
//   json::Writer w;
//   write_game_state(w, GameState{});        // {"event":"noGame"}

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "build_data/role.hpp"
#include "json/id_name_map.hpp"
#include "json/writer.hpp"
#include "recommend/standing.hpp"
#include "recommend/suggestion.hpp"

namespace qf {

// Advice in champion select: against the enemy team and about gaps in the own team.
struct LcuSuggestions {
    std::vector<Suggestion> threat;
    std::vector<Suggestion> gaps;
    IdNameMap item_names;  // every item of both lists that the item table knows
};

// One reading of a running match.
struct PlayingState {
    std::optional<std::string> champion;      // as the game names it; none: no player found
    std::optional<std::string> champion_key;  // none: a name the tag store does not know
    std::optional<Role> role;
    std::uint32_t level = 0;  // 0 when no player was found
    double game_time = 0;
    std::optional<recommend::Standing> standing;
    std::optional<std::string> opponent_key;  // left out of the JSON when absent
    std::vector<Suggestion> threat;
    std::vector<Suggestion> state;
    IdNameMap item_names;  // every item of threat and state that the item table knows
};

// noGame when `playing` is empty.
struct GameState {
    std::unique_ptr<PlayingState> playing;
};

// {"itemId","priority","reason","source"}.
void write_suggestion(json::Writer& writer, const Suggestion& suggestion);
// One member holding the array of the suggestions ([] when empty).
void write_suggestions(json::Object& object, std::string_view key,
                       std::span<const Suggestion> suggestions);
// {"footing","opponent","goldDelta","levelDelta","goldInHand"}.
void write_standing(json::Writer& writer, const recommend::Standing& standing);
// {"threat","gaps","itemNames"}.
void write_lcu_suggestions(json::Writer& writer, const LcuSuggestions& suggestions);
// {"event":"noGame"}, or "playing" with every member; null where absent, except opponentKey,
// which is left out.
void write_game_state(json::Writer& writer, const GameState& state);

}  // namespace qf
