/*
 * Tests escape_log_text and the line writers. log_line_to writes a prefix, the escaped text and
 * one newline in a single write; log_raw_line_to writes without the prefix. Both are exercised
 * through pipes. The concurrency test sends many lines at once and checks that each one arrives
 * whole. The last test redirects standard error to show it is where qf::log and log_raw_line write
 * by default.
 */
#include "platform/log.hpp"

#include <set>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using qf::platform::escape_log_text;

struct EscapeCase {
    std::string input;
    std::string expected;
};

TEST(LogLine, EscapesControlCharactersOnly) {
    const EscapeCase cases[] = {
        {"plain text", "plain text"},
        {"two\nlines", "two\\nlines"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {"\x1b[31mred", "\\x1B[31mred"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7F"},
        {"\x01\x1f", "\\x01\\x1F"},
        {"next line \xC2\x85 end", "next line \\u{0085} end"},  // U+0085, a C1 control
        {"\xC2\x9F", "\\u{009F}"},
        {"sep\xE2\x80\xA8par\xE2\x80\xA9", "sep\\u{2028}par\\u{2029}"},
        {"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
        {"C:\\Riot Games\\lockfile", "C:\\Riot Games\\lockfile"},  // backslashes stay
        {"bad \xff\xfe bytes", "bad \xff\xfe bytes"},
        {"\xC2", "\xC2"},  // a cut-off sequence at the end is left alone
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_log_text(c.input), c.expected) << c.expected;
}

// Reads until end of file or an error. A pipe reports end of file only once every write end is
// closed, which is why each test closes fds[1] before reading.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

TEST(LogLine, WritesPrefixEscapedTextAndOneLineEnd) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    qf::platform::log_line_to(fds[1], "unreadable champ select \xE2\x80\x94 a\nb");
    // The raw line gets no prefix, but its tab is still escaped.
    qf::platform::log_raw_line_to(fds[1], "fatal\ttext");
    ::close(fds[1]);
    EXPECT_EQ(read_all(fds[0]),
              "quillforge: unreadable champ select \xE2\x80\x94 a\\nb\n"
              "fatal\\ttext\n");
    ::close(fds[0]);
}

// Many threads logging into one pipe: each line arrives whole, so every line is one write.
TEST(LogLine, ConcurrentLinesNeverInterleave) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    constexpr int threads = 8, lines = 200;
    std::string received;
    // The reader starts before the writers. The 1600 lines come to about 270 KB, far more than a
    // pipe buffers, so writers with no reader would block.
    std::thread reader([&] { received = read_all(fds[0]); });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            const std::string body(150, static_cast<char>('a' + t));
            for (int i = 0; i < lines; ++i)
                qf::platform::log_line_to(fds[1], fmt::format("{} {} {}", t, i, body));
        });
    for (auto& w : writers) w.join();
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);

    std::set<std::string> expected;
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < lines; ++i)
            expected.insert(fmt::format("quillforge: {} {} {}", t, i,
                                        std::string(150, static_cast<char>('a' + t))));
    std::set<std::string> got;
    std::size_t start = 0, count = 0;
    // Splits at newlines, and a missing final newline fails the test. The set check shows every
    // line arrived intact, and the count check rules out extra or repeated lines.
    while (start < received.size()) {
        const auto end = received.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        got.insert(received.substr(start, end - start));
        start = end + 1;
        ++count;
    }
    EXPECT_EQ(count, std::size_t{threads * lines});
    EXPECT_EQ(got, expected);
}

TEST(LogLine, GoesToStandardError) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Standard error is saved, pointed at the pipe, then restored before reading. The restore also
    // drops the pipe's copy on descriptor 2, which read_all needs before it can see end of file.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    // qf::log fills fmt-style placeholders and adds the prefix. log_raw_line adds neither.
    qf::log("the client has no champion {}", 266);
    qf::platform::log_raw_line("unable to create thread with 8MiB stack");
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[1]);
    EXPECT_EQ(read_all(fds[0]),
              "quillforge: the client has no champion 266\n"
              "unable to create thread with 8MiB stack\n");
    ::close(fds[0]);
}

}  // namespace
