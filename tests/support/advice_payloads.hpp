#pragma once
// Advice payloads that the embedded tag data gives, as the loop tests expect them in events.

#include <cstdint>
#include <string_view>
#include <utility>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace qf::test {

// One rule's suggestion.
inline boost::json::value rule_suggestion(std::uint32_t id, std::string_view priority,
                                          std::string_view reason) {
    return {{"itemId", id}, {"priority", priority}, {"reason", reason}, {"source", "rule"}};
}

// Ahri (magic damage) against Zed, Talon and Darius: every enemy deals physical damage and two
// of them dive, Darius heals.
inline boost::json::array ahri_threat() {
    constexpr std::string_view physical =
        "Zed, Talon and Darius deal physical damage. Zed and Talon can reach you, so the resist "
        "wants to be early rather than third.";
    constexpr std::string_view healer =
        "Darius heals through damage. Antiheal cuts that roughly in half.";
    return {rule_suggestion(1029, "rush", physical), rule_suggestion(2421, "rush", physical),
            rule_suggestion(3916, "core", healer), rule_suggestion(3165, "situational", healer)};
}

// The names of the items of ahri_threat().
inline boost::json::object ahri_threat_item_names() {
    return {{"1029", "Cloth Armor"},
            {"2421", "Shattered Armguard"},
            {"3916", "Oblivion Orb"},
            {"3165", "Morellonomicon"}};
}

// The champion select advice for that game with two allies, too few for the gaps rule.
inline boost::json::value ahri_threat_advice() {
    return {{"threat", ahri_threat()},
            {"gaps", boost::json::array()},
            {"itemNames", ahri_threat_item_names()}};
}

// The "game:state" of Ahri behind Zed in the middle lane at 612.5 s: level 6 against 7, 1800
// gold down with 1250 in hand, so a cheap resist is the state advice; `threat` and `item_names`
// are what the rest of the game adds.
inline boost::json::value ahri_behind_zed_playing(boost::json::array threat,
                                                  boost::json::object item_names) {
    return {{"event", "playing"},
            {"champion", "Ahri"},
            {"championKey", "Ahri"},
            {"role", "middle"},
            {"level", 6},
            {"gameTime", 612.5},
            {"standing",
             {{"footing", "behind"},
              {"opponent", "Zed"},
              {"goldDelta", -1800},
              {"levelDelta", -1},
              {"goldInHand", 1250}}},
            {"opponentKey", "Zed"},
            {"threat", std::move(threat)},
            {"state",
             {rule_suggestion(1029, "rush",
                              "Zed is ahead of you. A cheap resist now costs less than the trade "
                              "you lose without it.")}},
            {"itemNames", std::move(item_names)}};
}

}  // namespace qf::test
