/*
 * Gives each damage type and answer the same file text that the tag file readers match.
 */
#include "recommend/tags.hpp"

namespace qf::recommend {

std::string_view damage_type_text(DamageType type) noexcept {
    switch (type) {
        case DamageType::ad:
            return "ad";
        case DamageType::ap:
            return "ap";
        case DamageType::mixed:
            return "mixed";
        case DamageType::true_:
            return "true";
    }
    // A value outside the four enumerators, reachable only through a cast, reads as "ad".
    return "ad";
}

std::string_view answer_text(Answer answer) noexcept {
    switch (answer) {
        case Answer::armor:
            return "armor";
        case Answer::mr:
            return "mr";
        case Answer::antiheal:
            return "antiheal";
        case Answer::tenacity:
            return "tenacity";
        case Answer::anti_shield:
            return "anti-shield";
        case Answer::anti_crit:
            return "anti-crit";
    }
    // Likewise, a value outside the six enumerators reads as "armor".
    return "armor";
}

}  // namespace qf::recommend
