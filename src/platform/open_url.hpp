#pragma once
// Opening a URL in the user's default browser: `xdg-open <url>` started with an argument vector
// (never through a shell), not waited for; a detached thread reaps it so no zombie stays.
// A URL that is empty, starts with '-' (it would read as an option) or holds control characters
// is refused with EINVAL; a missing xdg-open gives ENOENT.

#include <expected>
#include <string_view>

#include "platform/os_error.hpp"

namespace qf::platform {

std::expected<void, OsError> open_url(std::string_view url);

}  // namespace qf::platform
