/*
 * Decodes UTF-8 one code point at a time, from the front or the back. A lead-byte table gives each
 * sequence's length and the allowed range of its second byte, which rules out overlong forms,
 * surrogates and values above U+10FFFF. Validation, lossy decoding and back-to-front decoding all
 * build on decode_front; append_utf8 encodes in the other direction.
 */
#include "text/utf8.hpp"

namespace qf::text {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Allowed range of the second byte after a lead byte (the later bytes are always 80..BF).
struct Lead {
    std::size_t length;  // 0: not a lead byte
    unsigned char low, high;
};

constexpr Lead lead_of(unsigned char b) noexcept {
    if (b < 0x80) return {1, 0, 0};
    // 0x80..0xBF are continuation bytes, and 0xC0 and 0xC1 could only start overlong two-byte
    // forms, so none of them leads.
    if (b < 0xC2) return {0, 0, 0};
    if (b < 0xE0) return {2, 0x80, 0xBF};
    // After 0xE0 the second byte must be at least 0xA0; smaller values would fit in two bytes.
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};  // no surrogates
    if (b < 0xF0) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};  // no overlong forms
    if (b < 0xF4) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 0, 0};
}

}  // namespace

Decoded decode_front(std::string_view bytes) noexcept {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const Lead lead = lead_of(b0);
    if (lead.length == 1) return {b0, 1, true};
    if (lead.length == 0) return {replacement, 1, false};
    // The mask keeps the lead byte's payload bits. For length 3, 0x7F >> 3 is 0x0F, so 0xE2 gives
    // 2.
    char32_t cp = b0 & (0x7F >> lead.length);
    for (std::size_t i = 1; i < lead.length; ++i) {
        // A sequence cut short at the end is one invalid step covering the bytes seen: "E2 82"
        // gives length 2.
        if (i >= bytes.size()) return {replacement, i, false};
        const auto b = static_cast<unsigned char>(bytes[i]);
        const unsigned char low = i == 1 ? lead.low : 0x80;
        const unsigned char high = i == 1 ? lead.high : 0xBF;
        // An out-of-range byte ends the step before it, so that byte is decoded again as the start
        // of the next step.
        if (b < low || b > high) return {replacement, i, false};
        // For E2 82 AC: 2, then (2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, lead.length, true};
}

Decoded decode_back(std::string_view bytes) noexcept {
    // Find the start of the last sequence: at most three continuation bytes back.
    std::size_t start = bytes.size() - 1;
    // A sequence is at most four bytes, so at most three continuation bytes are walked back,
    // stopping at index 0.
    for (std::size_t n = 0; n < 3 && start > 0; ++n) {
        if ((static_cast<unsigned char>(bytes[start]) & 0xC0) != 0x80) break;
        --start;
    }
    const Decoded d = decode_front(bytes.substr(start));
    // The sequence must end exactly at the end of bytes; a stray continuation byte or a truncated
    // tail gives a length-1 invalid step.
    if (d.valid && start + d.length == bytes.size()) return d;
    return {replacement, 1, false};
}

std::expected<std::string_view, Utf8Error> validate_utf8(std::string_view bytes) noexcept {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII are the common case.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = decode_front(bytes.substr(i));
        // Everything before i decoded, so i is the valid prefix length.
        if (!d.valid) return std::unexpected(Utf8Error{i});
        i += d.length;
    }
    return bytes;
}

bool is_valid_utf8(std::string_view bytes) noexcept { return validate_utf8(bytes).has_value(); }

void append_utf8(std::string& out, char32_t c) {
    // Replacing first means the branches below only see scalar values.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // c is at most 0x10FFFF here, so c >> 18 is at most 4.
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t run = 0;  // start of the pending valid run
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = decode_front(bytes.substr(i));
        if (!d.valid) {
            // Each invalid step flushes the pending valid run, then adds one U+FFFD.
            out.append(bytes.substr(run, i - run));
            append_utf8(out, replacement);
            // The next run starts after the invalid step, so its bytes are replaced once and not
            // copied.
            run = i + d.length;
        }
        i += d.length;
    }
    // Flushes the final run; with no invalid step this is the whole input.
    out.append(bytes.substr(run));
    return out;
}

}  // namespace qf::text
