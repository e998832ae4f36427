/*
 * Builds a replacement environment that places home, configuration, program data and the Wine
 * prefix in folders under the test root.
 */
#include "harness_env.hpp"

namespace qf::test {

std::map<std::string, std::string> harness_env(const std::filesystem::path& root,
                                               const std::filesystem::path& lockfile) {
    // An empty lockfile path becomes root/no-lockfile.
    return {
        {"HOME", root.string()},
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"ProgramData", (root / "programdata").string()},
        {"WINEPREFIX", (root / "wine").string()},
        {"QUILLFORGE_LOCKFILE", (lockfile.empty() ? root / "no-lockfile" : lockfile).string()},
    };
}

}  // namespace qf::test
