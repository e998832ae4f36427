#pragma once
// The two folders of the program.
//
// Configuration folder: "$XDG_CONFIG_HOME/com.quillforge.desktop" when XDG_CONFIG_HOME is set to
// an absolute path (a relative or empty value is ignored, as the XDG base directory rules say),
// else "$HOME/.config/com.quillforge.desktop" (HOME from the environment, else the password
// database). Resource folder: the folder that holds the executable (/proc/self/exe resolved).
// Neither folder is created.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qf::platform {

inline constexpr std::string_view app_identifier = "com.quillforge.desktop";

enum class FolderErrorKind {
    no_home,        // no XDG_CONFIG_HOME, no HOME, no password database entry
    no_executable,  // /proc/self/exe could not be read
};

struct FolderError {
    FolderErrorKind kind;
    int code = 0;  // errno for no_executable
    std::string message() const;
};

// `identifier` names the application's own folder (the application identifier).
std::expected<std::filesystem::path, FolderError> config_dir(
    std::string_view identifier = app_identifier);
std::expected<std::filesystem::path, FolderError> resource_dir();

// The user's home: $HOME when set and not empty, else the password database entry.
std::optional<std::filesystem::path> home_dir();

// The running executable (/proc/self/exe resolved).
std::expected<std::filesystem::path, FolderError> executable_path();

}  // namespace qf::platform
