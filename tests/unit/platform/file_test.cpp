/*
 * Tests the file layer. It covers error texts built from OS codes, reading whole files, text reads
 * that refuse invalid UTF-8, bounded reads that refuse oversized and non-regular files, and the
 * UTF-8 validator. A FileError carries a kind, an OS code and a size found. The tests check its
 * message() and whether is_not_found() treats the error as a missing file.
 */
#include "platform/file.hpp"
#include "text/utf8.hpp"

#include <fstream>
#include <future>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "scratch.hpp"

namespace {

using namespace qf::platform;
using qf::test::TempDir;

// Binary mode keeps NUL and 0xFF bytes intact. The temporary stream is destroyed at the end of the
// statement, which flushes and closes the file before the test reads it.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs `read` on a thread of its own so that a read that hangs fails the test instead of
// stalling it.
std::expected<std::string, FileError> read_with_deadline(
    std::function<std::expected<std::string, FileError>()> read) {
    // The promise is shared with the detached thread, so it outlives this function if the deadline
    // passes and the thread later sets its value.
    auto promise = std::make_shared<std::promise<std::expected<std::string, FileError>>>();
    auto future = promise->get_future();
    // Detached because a hung read could never be joined.
    std::thread([promise, read] { promise->set_value(read()); }).detach();
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the read did not return";
        // Code -1 marks a read that timed out. Returning an error lets the caller's assertions
        // fail rather than wait.
        return std::unexpected(FileError{FileErrorKind::os, -1, 0});
    }
    return future.get();
}

TEST(OsErrorText, IsTheSystemTextWithTheCode) {
    // The system message for the errno is followed by "(os error N)". 2, 13 and 21 are the errno
    // values for no such file, permission denied and is a directory.
    EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
    EXPECT_EQ(os_error_text(21), "Is a directory (os error 21)");
}

TEST(ReadFile, ReturnsTheBytes) {
    TempDir dir;
    // The explicit length of 12 keeps the embedded NUL, which a C-string constructor would stop
    // at.
    const std::string bytes("binary\0data\xff", 12);
    write_file(dir / "data", bytes);
    EXPECT_EQ(read_file(dir / "data"), bytes);
    write_file(dir / "empty", "");
    EXPECT_EQ(read_file(dir / "empty"), "");
}

TEST(ReadFile, MissingFilesAreTheNotFoundClass) {
    TempDir dir;
    write_file(dir / "file", "x");
    auto missing = read_file(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_TRUE(missing.error().is_not_found());

    // A path through a regular file fails with ENOTDIR, and that still counts as not found.
    auto under_a_file = read_file(dir / "file" / "child");
    ASSERT_FALSE(under_a_file);
    EXPECT_EQ(under_a_file.error().message(), "Not a directory (os error 20)");
    EXPECT_TRUE(under_a_file.error().is_not_found());

    auto folder = read_file(dir.path());
    ASSERT_FALSE(folder);
    // A directory is a real object that exists, so reading it is not counted as not found.
    EXPECT_EQ(folder.error().message(), "Is a directory (os error 21)");
    EXPECT_FALSE(folder.error().is_not_found());
}

TEST(ReadTextFile, RefusesInvalidUtf8) {
    TempDir dir;
    write_file(dir / "good", "caf\xC3\xA9");
    write_file(dir / "bad", "caf\xE9");
    EXPECT_EQ(read_text_file(dir / "good"), "caf\xC3\xA9");
    auto bad = read_text_file(dir / "bad");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, FileErrorKind::invalid_utf8);
    EXPECT_EQ(bad.error().message(), "stream did not contain valid UTF-8");
    EXPECT_FALSE(bad.error().is_not_found());
    // The bounded variant checks the encoding as well.
    auto bounded = read_text_file_bounded(dir / "bad", 64);
    ASSERT_FALSE(bounded);
    EXPECT_EQ(bounded.error().kind, FileErrorKind::invalid_utf8);
}

TEST(ReadFileBounded, AcceptsRegularFilesUpToTheCap) {
    TempDir dir;
    write_file(dir / "lockfile", "LeagueClient:1234:54321:secret:https");
    // The cap is inclusive: a 10-byte file passes with a cap of 10 and fails with 9.
    EXPECT_EQ(read_file_bounded(dir / "lockfile", 64 * 1024),
              "LeagueClient:1234:54321:secret:https");
    write_file(dir / "ten", "0123456789");
    EXPECT_EQ(read_file_bounded(dir / "ten", 10), "0123456789");
    auto over = read_file_bounded(dir / "ten", 9);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, FileErrorKind::too_large);
    EXPECT_EQ(over.error().message(), "file is larger than 9 bytes");
    EXPECT_EQ(over.error().size, 10u);  // the size found, for callers that name it
    // Symbolic links are followed, so a link to a regular file passes the regular-file check.
    std::filesystem::create_symlink(dir / "ten", dir / "link");
    EXPECT_EQ(read_file_bounded(dir / "link", 10), "0123456789");  // a link to a file is fine
    auto missing = read_file_bounded(dir / "missing", 10);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is_not_found());
}

// Things that are not regular files are refused at once: a FIFO with no writer (which a
// plain open would wait on forever), an endless device, a folder.
TEST(ReadFileBounded, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Run under the deadline because a blocking open of a FIFO with no writer would never return.
    auto fifo = read_with_deadline([&] { return read_file_bounded(dir / "fifo", 1024); });
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().kind, FileErrorKind::not_regular);
    EXPECT_EQ(fifo.error().message(), "not a regular file");

    // /dev/zero is a character device, so it is refused before any read could run forever.
    auto zero = read_with_deadline([] { return read_file_bounded("/dev/zero", 1024); });
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().kind, FileErrorKind::not_regular);

    // A directory is reported with the OS error text rather than "not a regular file".
    auto folder = read_file_bounded(dir.path(), 1024);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message(), "Is a directory (os error 21)");
}

TEST(Utf8, ValidationTable) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"ascii", true},
        {"\xC3\xA9", true},           // U+00E9
        {"\xE2\x80\x94", true},       // U+2014
        {"\xF0\x9F\x98\x80", true},   // U+1F600
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate U+D800
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xC3", false},  // cut off
        {"\xE2\x80", false},
        {"\x80", false},      // lone continuation
        {"\xC3\x28", false},  // bad continuation
        {std::string("\0", 1), true},
    };
    // The validator rejects overlong forms, surrogates, code points above U+10FFFF, cut-off
    // sequences and stray continuation bytes. A NUL byte is valid.
    for (const auto& c : cases)
        EXPECT_EQ(qf::text::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

}  // namespace
