#pragma once
// quillforge-harness started as a child process on three pipes.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qf::test {

struct HarnessChild {
    pid_t pid = -1;
    int in = -1;   // the child's standard input
    int out = -1;  // its standard output
    int err = -1;  // its standard error
};

// `env` replaces the environment, plus PATH and the sanitizers' settings of the test run unless
// `env` names them; `args` follow the program name; `cwd` is the child's working directory.
// Throws when the harness cannot be started.
HarnessChild spawn_harness(const std::map<std::string, std::string>& env,
                           const std::vector<std::string>& args, const std::filesystem::path& cwd);

// The exit code of a status from waitpid, or -1 when the child ended by a signal.
int exit_code(int wait_status);

}  // namespace qf::test
