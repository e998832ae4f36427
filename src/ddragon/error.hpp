#pragma once
// The failure of a catalogue load.

#include <cstdint>
#include <string>

namespace qf::ddragon {

enum class DdragonErrorKind : std::uint8_t {
    Unreachable,  // a request could not be made, timed out, answered outside 2xx or its body
                  // could not be read
    Unreadable,   // a document did not decode, or the version list was empty
};

struct DdragonError {
    DdragonErrorKind kind;
    std::string text;

    static DdragonError unreachable(std::string text) {
        return {DdragonErrorKind::Unreachable, std::move(text)};
    }
    static DdragonError unreadable(std::string text) {
        return {DdragonErrorKind::Unreadable, std::move(text)};
    }
};

// "could not reach Data Dragon: {}" / "Data Dragon answered something we could not read: {}".
std::string describe_ddragon_error(const DdragonError& error);

}  // namespace qf::ddragon
