/*
 * Turns the two suggestion enums into the words that page events carry.
 */
#include "recommend/suggestion.hpp"

namespace qf {

std::string_view priority_word(SuggestionPriority priority) noexcept {
    switch (priority) {
        case SuggestionPriority::rush:
            return "rush";
        case SuggestionPriority::core:
            return "core";
        case SuggestionPriority::situational:
            return "situational";
    }
    // A priority outside the three enumerators, possible only through a cast, reads as
    // "situational".
    return "situational";
}

std::string_view source_word(SuggestionSource source) noexcept {
    // Any source other than stat, including a cast value, reads as "rule".
    return source == SuggestionSource::stat ? "stat" : "rule";
}

}  // namespace qf
