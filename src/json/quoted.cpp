/*
 * Renders arbitrary bytes in their quoted form. append_quoted walks the text and copies printable
 * ASCII straight through. Everything else is decoded as UTF-8, and each code point is then either
 * escaped or copied as its original bytes. shown_as_escape decides this for valid code points that
 * have no named escape. quoted wraps append_quoted with a fresh, pre-sized string.
 */
#include "json/quoted.hpp"

#include <unicode/uchar.h>

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace qf::json {

namespace {

bool shown_as_escape(char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    // This is checked before the category because combining marks (Mn, Me) are not among the
    // categories the switch lists.
    if (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) return true;
    switch (u_charType(cp)) {
        case U_CONTROL_CHAR:         // Cc
        case U_FORMAT_CHAR:          // Cf
        case U_SURROGATE:            // Cs
        case U_PRIVATE_USE_CHAR:     // Co
        case U_UNASSIGNED:           // Cn
        case U_LINE_SEPARATOR:       // Zl
        case U_PARAGRAPH_SEPARATOR:  // Zp
            return true;
        case U_SPACE_SEPARATOR:  // Zs
            return c != U' ';
        default:
            return false;
    }
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Printable ASCII other than the two escaped characters: the common case.
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Reached for control bytes, the double quote, the backslash, DEL and every byte of 0x80
        // or above.
        const text::Decoded d = text::decode_front(text.substr(i));
        if (!d.valid) {
            // Each of the d.length bytes of an invalid sequence is shown on its own, so a lone
            // 0xFF byte gives \xFF.
            for (std::size_t k = 0; k < d.length; ++k)
                out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[i + k]));
            i += d.length;
            continue;
        }
        switch (d.code_point) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\0':
                out += "\\0";
                break;
            default:
                if (shown_as_escape(d.code_point))
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(d.code_point));
                else
                    out.append(text.substr(i, d.length));
        }
        i += d.length;
    }
    out.push_back('"');
}

std::string quoted(std::string_view text) {
    std::string out;
    // The + 2 covers the two quotes. Escapes can still make the string grow beyond this.
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

}  // namespace qf::json
