#pragma once
// Whole-file reads.
//
// `read_file` returns the file's bytes; `read_text_file` also requires valid UTF-8.
// `read_file_bounded` is for files whose location comes from outside (the League client's
// lockfile, the publisher's install records): it opens with O_NONBLOCK (a FIFO can never stall
// it), accepts regular files only and refuses anything larger than `max_bytes`. A directory is
// refused with the system's own error (EISDIR), as a plain read would report it.
//
// Error texts (FileError::message):
//   os:           the system's text, "No such file or directory (os error 2)"
//   invalid_utf8: "stream did not contain valid UTF-8"
//   not_regular:  "not a regular file"
//   too_large:    "file is larger than N bytes"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace qf::platform {

enum class FileErrorKind { os, invalid_utf8, not_regular, too_large };

struct FileError {
    FileErrorKind kind = FileErrorKind::os;
    int code = 0;            // errno, for kind os
    std::size_t limit = 0;   // the cap, for kind too_large
    std::uint64_t size = 0;  // the size found, for kind too_large (more than the cap)

    std::string message() const;
    // ENOENT or ENOTDIR: the file does not exist (the caller may skip it silently).
    bool is_not_found() const noexcept;

    static FileError from_os(int code) { return {FileErrorKind::os, code, 0}; }
};

std::expected<std::string, FileError> read_file(const std::filesystem::path& path);
std::expected<std::string, FileError> read_text_file(const std::filesystem::path& path);

std::expected<std::string, FileError> read_file_bounded(const std::filesystem::path& path,
                                                        std::size_t max_bytes);
std::expected<std::string, FileError> read_text_file_bounded(const std::filesystem::path& path,
                                                             std::size_t max_bytes);

}  // namespace qf::platform
