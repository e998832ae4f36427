/*
 * Turns a catalogue-load failure into one line of text: the phrase for its kind, followed by the
 * stored detail.
 */
#include "ddragon/error.hpp"

namespace qf::ddragon {

std::string describe_ddragon_error(const DdragonError& error) {
    switch (error.kind) {
        case DdragonErrorKind::Unreachable:
            return "could not reach Data Dragon: " + error.text;
        case DdragonErrorKind::Unreadable:
            return "Data Dragon answered something we could not read: " + error.text;
    }
    // This is reached only for a kind value outside the two enumerators, and then the detail text
    // is returned alone.
    return error.text;
}

}  // namespace qf::ddragon
