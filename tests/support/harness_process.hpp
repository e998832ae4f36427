#pragma once
// Runs quillforge-harness with a given environment and input, and collects what it writes.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qf::test {

struct HarnessRun {
    std::string out;
    std::string err;
    int status = -1;
};

// `env` replaces the environment (plus PATH, unless `env` names it); `cwd` is the harness's
// working directory; `args` follow the program name.
HarnessRun run_harness(const std::map<std::string, std::string>& env, const std::string& input,
                       const std::filesystem::path& cwd, const std::vector<std::string>& args = {});

}  // namespace qf::test
