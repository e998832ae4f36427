#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace qf::platform {

std::string os_error_text(int code) {
    char buffer[256];
    // GNU strerror_r: returns the text, which may or may not live in `buffer`.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    std::string_view message(text);
    while (!message.empty() && (message.back() == ' ' || message.back() == '\n' ||
                                message.back() == '\t' || message.back() == '\r'))
        message.remove_suffix(1);
    return fmt::format("{} (os error {})", message, code);
}

bool OsError::is_not_found() const noexcept { return code == ENOENT || code == ENOTDIR; }

}  // namespace qf::platform
