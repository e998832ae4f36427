#pragma once
// Log lines on the standard error stream.
//
// `log_line("text")` writes "quillforge: text\n" with one write(2) call (repeated only for the
// rest if the kernel takes part of it), so lines from different threads never interleave.
// Control characters in the text are escaped so that one log line always stays one line:
//   "\n" -> `\n`, "\r" -> `\r`, "\t" -> `\t`,
//   other C0 controls and DEL (U+0000-U+001F, U+007F) -> `\xHH` (two upper-case hex digits),
//   C1 controls and the Unicode line/paragraph separators (U+0080-U+009F, U+2028, U+2029,
//   when encoded as UTF-8) -> `\u{HHHH}`.
// Everything else, a backslash and bytes that are not valid UTF-8 included, is written as it
// is: the escape keeps lines whole, it is not meant to be reversible.

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace qf::platform {

// The text with control characters escaped as described above.
std::string escape_log_text(std::string_view text);

// "quillforge: " + escaped text + "\n" on stderr.
void log_line(std::string_view text);

// Escaped text + "\n" on stderr, without the prefix (for fatal texts that carry none).
void log_raw_line(std::string_view text);

// The program's last words: `text` as a raw line, then the process ends with status 101. Static
// destructors do not run: worker threads may still hold shared state.
[[noreturn]] void exit_fatal(std::string_view text);

// The same, to any file descriptor (tests use a pipe).
void log_line_to(int fd, std::string_view text);
void log_raw_line_to(int fd, std::string_view text);

}  // namespace qf::platform

namespace qf {

// fmt-style log line: qf::log("the client has no champion {}", id);
template <class... Args>
void log(fmt::format_string<Args...> format, Args&&... args) {
    platform::log_line(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace qf
