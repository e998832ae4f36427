/*
 * Finds the user's home and the program's configuration and resource folders from the environment,
 * the password database and /proc/self/exe. config_dir builds on home_dir, and resource_dir on
 * executable_path, whose error passes through unchanged.
 */
#include "platform/folders.hpp"

#include <cerrno>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "platform/env.hpp"
#include "platform/os_error.hpp"

namespace qf::platform {

std::optional<std::filesystem::path> home_dir() {
    if (auto home = env_var_os("HOME"); home && !home->empty()) return std::filesystem::path(*home);
    // A fixed 16 KiB buffer for getpwuid_r; an entry that needs more makes the call return an
    // error, and the function gives nullopt.
    std::vector<char> buffer(16 * 1024);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::string FolderError::message() const {
    switch (kind) {
        case FolderErrorKind::no_home:
            return "no home directory found";
        case FolderErrorKind::no_executable:
            return "unable to locate the executable: " + os_error_text(code);
    }
    return "unknown folder error";
}

std::expected<std::filesystem::path, FolderError> config_dir(std::string_view identifier) {
    if (auto xdg = env_var_os("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
        std::filesystem::path base(*xdg);
        // A relative value falls through to the home-based path instead of failing.
        if (base.is_absolute()) return base / identifier;
    }
    auto home = home_dir();
    if (!home) return std::unexpected(FolderError{FolderErrorKind::no_home, 0});
    return *home / ".config" / identifier;
}

std::expected<std::filesystem::path, FolderError> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    // The error_code value becomes the FolderError code that message() turns into text.
    if (error) return std::unexpected(FolderError{FolderErrorKind::no_executable, error.value()});
    return path;
}

std::expected<std::filesystem::path, FolderError> resource_dir() {
    auto exe = executable_path();
    if (!exe) return std::unexpected(exe.error());
    return exe->parent_path();
}

}  // namespace qf::platform
