#pragma once
// Where Windows paths of the game's publisher live on this host (a Wine prefix).
//
// wine_prefix():       $WINEPREFIX when set and not empty, else "$HOME/.wine".
// program_data_dir():  $ProgramData when set and not empty (raw bytes, not necessarily
//                      Unicode), else "<prefix>/drive_c/ProgramData".
// map_windows_path():  "C:/Riot Games/League of Legends" (either separator, any letter case)
//                      -> "<prefix>/dosdevices/c:" with the symlink followed, joined with the
//                      rest; when the dosdevices entry is missing, drive C: falls back to
//                      "<prefix>/drive_c". "." and ".." are resolved as Windows does (never
//                      above the drive root). Each part then names an entry as Wine finds it:
//                      the exact name when it exists, else the entry that matches it ignoring
//                      ASCII case (the first in byte order of several); from the first part
//                      that matches nothing on, the parts stay as written. A path without a
//                      drive letter and root (relative,
//                      "C:relative", UNC "\\server\share"), or a drive that does not map, gives
//                      nullopt.

#include <filesystem>
#include <optional>
#include <string_view>

namespace qf::platform {

std::filesystem::path wine_prefix();
std::filesystem::path program_data_dir();

std::optional<std::filesystem::path> map_windows_path(std::string_view windows_path);
// The same with an explicit prefix.
std::optional<std::filesystem::path> map_windows_path(std::string_view windows_path,
                                                      const std::filesystem::path& prefix);

}  // namespace qf::platform
