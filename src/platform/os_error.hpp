#pragma once
// An error reported by the operating system, kept as its errno.

#include <string>

namespace qf::platform {

// The system's text for `code` with trailing white space removed, then " (os error N)",
// e.g. "No such file or directory (os error 2)".
std::string os_error_text(int code);

struct OsError {
    int code = 0;

    std::string message() const { return os_error_text(code); }
    // The "does not exist" class: ENOENT or ENOTDIR.
    bool is_not_found() const noexcept;
};

}  // namespace qf::platform
