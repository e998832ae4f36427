/*
 * Converts champion keys into the upper snake case the OP.GG tools take, with three keys given
 * fixed names, and cuts text to a number of Unicode characters.
 */
#include "build_data/opgg/names.hpp"

#include "text/unicode.hpp"

namespace qf::opgg {

std::string upper_snake_case(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    // Set only by a lower-case letter or a digit, so a run of capitals stays joined: "ABc" gives
    // "ABC", and a space or apostrophe clears it.
    bool after_small_or_digit = false;
    // Byte by byte: every byte of a multi-byte character is >= 0x80 and copied unchanged.
    for (char c : text) {
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        const bool digit = c >= '0' && c <= '9';
        if (upper) {
            if (after_small_or_digit) out.push_back('_');
            out.push_back(c);
        } else if (lower) {
            out.push_back(static_cast<char>(c - 'a' + 'A'));
        } else {
            out.push_back(c);
        }
        after_small_or_digit = lower || digit;
    }
    return out;
}

std::string opgg_champion_name(std::string_view key) {
    if (key == "Nunu") return "NUNU_WILLUMP";
    if (key == "Renata") return "RENATA_GLASC";
    if (key == "MonkeyKing") return "WUKONG";
    return upper_snake_case(key);
}

// Stops at the start byte of character number limit + 1: with limit 2, "abc" gives "ab…", while
// "ab" comes back whole.
std::string clip_characters(std::string_view text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == limit) return std::string(text.substr(0, i)) + "\u2026";
        ++characters;
    }
    return std::string(text);
}

std::string clip_text(std::string_view text) { return clip_characters(text::trim(text), 200); }

}  // namespace qf::opgg
