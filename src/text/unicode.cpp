/*
 * Decides Unicode white space for code points and trims UTF-8 text by decoding from either end.
 * Trimming stops at the first invalid sequence or non-space code point. Also gives ASCII-only
 * lowercasing and case-insensitive comparison.
 */
#include "text/unicode.hpp"

#include "text/utf8.hpp"

namespace qf::text {

bool is_white_space(char32_t c) noexcept {
    // At or below 0x20, only tab through carriage return and the space count.
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    switch (c) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // The default branch covers the run U+2000..U+200A.
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim_start(std::string_view text) noexcept {
    while (!text.empty()) {
        const Decoded d = decode_front(text);
        // An invalid byte stops trimming, so that byte and everything beyond it are kept.
        if (!d.valid || !is_white_space(d.code_point)) break;
        text.remove_prefix(d.length);
    }
    return text;
}

std::string_view trim_end(std::string_view text) noexcept {
    while (!text.empty()) {
        const Decoded d = decode_back(text);
        if (!d.valid || !is_white_space(d.code_point)) break;
        text.remove_suffix(d.length);
    }
    return text;
}

std::string_view trim(std::string_view text) noexcept { return trim_end(trim_start(text)); }

// If the start trims to nothing, the whole text was white space.
bool is_blank(std::string_view text) noexcept { return trim_start(text).empty(); }

namespace {
char ascii_lower(char c) noexcept {
    // Bytes of multi-byte UTF-8 sequences lie outside A-Z and stay unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace qf::text
