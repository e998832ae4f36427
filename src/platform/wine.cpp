#include "platform/wine.hpp"

#include <cctype>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/env.hpp"
#include "platform/folders.hpp"
#include "text/unicode.hpp"

namespace qf::platform {

namespace {

// The parts of a Windows path after "X:\", with "." dropped and ".." applied (never above the
// root, as Windows does).
std::vector<std::string_view> normalised_parts(std::string_view rest) {
    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        const auto cut = rest.find_first_of("\\/");
        const auto part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    return parts;
}

// The name of the entry of `folder` that a Windows name stands for, as Wine finds it on a
// case-sensitive file system: the exact name when it exists, else an entry that matches it
// ignoring ASCII case (the first in byte order when several do); none when nothing matches.
std::optional<std::string> resolve_name(const std::filesystem::path& folder,
                                        std::string_view name) {
    std::error_code error;
    const auto exact = std::filesystem::symlink_status(folder / name, error);
    if (!error && std::filesystem::exists(exact)) return std::string(name);
    std::optional<std::string> found;
    std::filesystem::directory_iterator it(folder, error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        std::string entry = it->path().filename().native();
        if (text::ascii_iequals(entry, name) && (!found || entry < *found))
            found = std::move(entry);
    }
    return found;
}

}  // namespace

std::filesystem::path wine_prefix() {
    if (auto prefix = env_var_os("WINEPREFIX"); prefix && !prefix->empty()) return *prefix;
    return home_dir().value_or(std::filesystem::path{}) / ".wine";
}

std::filesystem::path program_data_dir() {
    if (auto dir = env_var_os("ProgramData"); dir && !dir->empty()) return *dir;
    return wine_prefix() / "drive_c" / "ProgramData";
}

std::optional<std::filesystem::path> map_windows_path(std::string_view windows_path) {
    return map_windows_path(windows_path, wine_prefix());
}

std::optional<std::filesystem::path> map_windows_path(std::string_view windows_path,
                                                      const std::filesystem::path& prefix) {
    if (windows_path.size() < 3 || !std::isalpha(static_cast<unsigned char>(windows_path[0])) ||
        windows_path[1] != ':' || (windows_path[2] != '\\' && windows_path[2] != '/'))
        return std::nullopt;
    const char letter =
        static_cast<char>(std::tolower(static_cast<unsigned char>(windows_path[0])));

    std::filesystem::path root;
    std::error_code error;
    const auto device = prefix / "dosdevices" / std::string{letter, ':'};
    if (auto resolved = std::filesystem::canonical(device, error); !error) {
        root = resolved;
    } else if (letter == 'c') {
        root = prefix / "drive_c";
    } else {
        return std::nullopt;
    }
    // Once a part matches nothing, the rest is kept as written: it cannot exist either.
    bool resolving = true;
    for (auto part : normalised_parts(windows_path.substr(3))) {
        std::optional<std::string> name;
        if (resolving) name = resolve_name(root, part);
        resolving = name.has_value();
        root /= name ? *name : std::string(part);
    }
    return root;
}

}  // namespace qf::platform
