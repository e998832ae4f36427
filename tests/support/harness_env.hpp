#pragma once
// The environment that keeps quillforge-harness inside a test's own folder.

#include <filesystem>
#include <map>
#include <string>

namespace qf::test {

// Home, configuration and the League client search under `root`; the lockfile is looked for at
// `lockfile` only (by default a path where none is).
std::map<std::string, std::string> harness_env(const std::filesystem::path& root,
                                               const std::filesystem::path& lockfile = {});

}  // namespace qf::test
