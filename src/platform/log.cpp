/*
 * Writes log lines to standard error or to a given descriptor. Each line is an optional prefix,
 * then the text with line-breaking and control characters escaped, then a newline. Each line is
 * built in one string, so it goes out in a single write unless the system accepts only part of it.
 * exit_fatal logs without the prefix and ends the process at once with status 101.
 */
#include "platform/log.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace qf::platform {

namespace {

constexpr std::string_view prefix = "quillforge: ";
constexpr char hex_digits[] = "0123456789ABCDEF";

void append_hex_byte(std::string& out, unsigned char byte) {
    out += "\\x";
    // High nibble first, then low, so 0x1B becomes \x1B.
    out += hex_digits[byte >> 4];
    out += hex_digits[byte & 0xF];
}

void append_code_point(std::string& out, std::uint32_t code_point) {
    out += "\\u{";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex_digits[(code_point >> shift) & 0xF];
    out += '}';
}

void append_escaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        // Remaining C0 controls and DEL become \xNN. Bytes 0x80 and above fall through, so UTF-8
        // text stays as it is apart from the sequences below.
        if (byte < 0x20 || byte == 0x7F) {
            append_hex_byte(out, byte);
            continue;
        }
        // C1 controls: U+0080-U+009F are C2 80 - C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                // For C2 80 to C2 9F the second byte equals the code point, so it is printed
                // directly; ++i consumes both bytes.
                append_code_point(out, next);
                ++i;
                continue;
            }
        }
        // U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR: E2 80 A8 / E2 80 A9.
        if (byte == 0xE2 && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            if (last == 0xA8 || last == 0xA9) {
                // Both three-byte forms are replaced by their code point; i += 2 skips the two
                // continuation bytes.
                append_code_point(out, last == 0xA8 ? 0x2028 : 0x2029);
                i += 2;
                continue;
            }
        }
        // Everything else, including a lone C2 or an E2 80 cut off at the end of the text, is
        // copied byte for byte.
        out += static_cast<char>(byte);
    }
}

// One write(2) for the whole line; only a partial write makes us write the rest.
void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere left to report a failing log stream
        }
        // A short write drops what was sent, and the loop writes the rest.
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

void write_line(int fd, std::string_view line_prefix, std::string_view text) {
    std::string line;
    // Eight bytes of slack cover the newline and a few escapes; longer escapes just grow the
    // string.
    line.reserve(line_prefix.size() + text.size() + 8);
    line += line_prefix;
    append_escaped(line, text);
    line += '\n';
    write_all(fd, line);
}

}  // namespace

std::string escape_log_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

void log_line(std::string_view text) { write_line(STDERR_FILENO, prefix, text); }
void log_raw_line(std::string_view text) { write_line(STDERR_FILENO, {}, text); }
void log_line_to(int fd, std::string_view text) { write_line(fd, prefix, text); }
void log_raw_line_to(int fd, std::string_view text) { write_line(fd, {}, text); }

void exit_fatal(std::string_view text) {
    log_raw_line(text);
    // _Exit skips atexit handlers and stdio flushing; the line has already been passed to write(2)
    // directly, so no buffered output is lost.
    std::_Exit(101);
}

}  // namespace qf::platform
