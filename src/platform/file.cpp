/*
 * Reads whole files through raw descriptors. open_read opens the file and retries when a signal
 * interrupts the call. read_all loops read(2) into a string until end of file and can stop once
 * the data passes a cap. require_utf8 turns valid bytes that are not UTF-8 into an invalid_utf8
 * error. The bounded readers first refuse directories, other non-regular files and oversized
 * files, then keep the cap while reading.
 */
#include "platform/file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/fd.hpp"
#include "text/utf8.hpp"

namespace qf::platform {

namespace {

// Retries while a signal interrupts the open; on success the Fd owns the descriptor and closes it
// when the result is dropped.
std::expected<Fd, FileError> open_read(const std::filesystem::path& path, int extra_flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | extra_flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(FileError::from_os(errno));
    return std::expected<Fd, FileError>(std::in_place, fd);
}

// The file grew past the cap while it was read: its size now, at least what was read.
FileError too_large(int fd, std::uint64_t read, std::size_t cap) {
    struct stat info {};
    // Starts from the bytes read, so a failing fstat or a smaller size still reports at least that
    // many. For example, a cap of 10 with 11 bytes read and fstat showing 4096 gives size 4096.
    std::uint64_t size = read;
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        size = std::max(size, static_cast<std::uint64_t>(info.st_size));
    return {FileErrorKind::too_large, 0, cap, size};
}

// Reads until end of file; with `cap`, fails as soon as more than `cap` bytes arrive.
std::expected<std::string, FileError> read_all(int fd, std::size_t size_hint,
                                               std::optional<std::size_t> cap) {
    std::string data;
    data.reserve(size_hint + 1);
    char buffer[16 * 1024];
    for (;;) {
        std::size_t want = sizeof buffer;
        // Asks for at most one byte past the cap, which is enough to detect overflow. With cap 100
        // and 95 bytes held, want is 6; reading 6 makes 101 and fails. Data never exceeds the cap
        // at the top of the loop, so the difference is at least 1.
        if (cap) want = std::min(want, *cap + 1 - data.size());
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(FileError::from_os(errno));
        }
        // A read of 0 is end of file, so an empty file gives an empty string.
        if (got == 0) return data;
        data.append(buffer, static_cast<std::size_t>(got));
        if (cap && data.size() > *cap) return std::unexpected(too_large(fd, data.size(), *cap));
    }
}

std::expected<std::string, FileError> require_utf8(std::expected<std::string, FileError> data) {
    // An error passes through unchanged; only successful data is checked.
    if (data && !text::is_valid_utf8(*data))
        return std::unexpected(FileError{FileErrorKind::invalid_utf8, 0, 0});
    return data;
}

}  // namespace

std::string FileError::message() const {
    switch (kind) {
        case FileErrorKind::os:
            return os_error_text(code);
        case FileErrorKind::invalid_utf8:
            return std::string(text::invalid_utf8_message);
        case FileErrorKind::not_regular:
            return "not a regular file";
        case FileErrorKind::too_large:
            return fmt::format("file is larger than {} bytes", limit);
    }
    // Reached only for a kind value outside the enumerators.
    return "unknown file error";
}

bool FileError::is_not_found() const noexcept {
    // ENOTDIR counts as absent too: a path component that is not a directory means the target
    // cannot exist.
    return kind == FileErrorKind::os && (code == ENOENT || code == ENOTDIR);
}

std::expected<std::string, FileError> read_file(const std::filesystem::path& path) {
    auto fd = open_read(path, 0);
    if (!fd) return std::unexpected(fd.error());
    struct stat info {};
    std::size_t hint = 0;
    // The size is used as a hint only for regular files with a positive size; pipes, devices and
    // zero-size files start at 0 and grow as they are read.
    if (::fstat(fd->get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        hint = static_cast<std::size_t>(info.st_size);
    return read_all(fd->get(), hint, std::nullopt);
}

std::expected<std::string, FileError> read_text_file(const std::filesystem::path& path) {
    return require_utf8(read_file(path));
}

std::expected<std::string, FileError> read_file_bounded(const std::filesystem::path& path,
                                                        std::size_t max_bytes) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
    auto fd = open_read(path, O_NONBLOCK);
    if (!fd) return std::unexpected(fd.error());
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return std::unexpected(FileError::from_os(errno));
    // Order matters: S_ISREG is false for both directories and other types, so directories must be
    // sorted out first to get the os kind.
    if (S_ISDIR(info.st_mode)) return std::unexpected(FileError::from_os(EISDIR));
    if (!S_ISREG(info.st_mode)) return std::unexpected(FileError{FileErrorKind::not_regular, 0, 0});
    // Sizes above the cap are refused before any read; a file of exactly max_bytes passes.
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes)
        return std::unexpected(FileError{FileErrorKind::too_large, 0, max_bytes,
                                         static_cast<std::uint64_t>(info.st_size)});
    // The file may still grow while we read: the cap holds for what is actually read.
    return read_all(fd->get(), static_cast<std::size_t>(info.st_size), max_bytes);
}

std::expected<std::string, FileError> read_text_file_bounded(const std::filesystem::path& path,
                                                             std::size_t max_bytes) {
    return require_utf8(read_file_bounded(path, max_bytes));
}

}  // namespace qf::platform
