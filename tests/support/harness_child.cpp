/*
 * Starts the harness binary with posix_spawn on three close-on-exec pipes that become its standard
 * input, output and error, with an argument list and environment built from the caller's. The
 * parent keeps the write end of stdin and the read ends of stdout and stderr in a HarnessChild.
 * exit_code turns a waitpid status into a plain number.
 */
#include "harness_child.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace qf::test {

HarnessChild spawn_harness(const std::map<std::string, std::string>& env,
                           const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps every pipe end out of the child except the copies dup2 makes on 0, 1 and 2,
    // which do not carry the flag. If the child also held the write end of its own stdin, it would
    // never see end of input.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("no pipes for the harness");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<std::string> env_text;
    // Added only when the caller names no PATH, so a PATH that is given is the only one.
    if (!env.contains("PATH")) env_text.emplace_back("PATH=/usr/bin:/bin");
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    // The sanitizers' settings of the test run reach the harness too.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* value = std::getenv(name);
        // A sanitizer setting in `env` wins; otherwise the test process's own value is copied
        // over.
        if (value && !env.contains(name)) env_text.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // QF_HARNESS is the program path fixed at build time. It is both argv[0] and the path
    // posix_spawn runs, with no PATH search.
    std::vector<std::string> argv_text{QF_HARNESS};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    HarnessChild child;
    const int spawned =
        posix_spawn(&child.pid, argv_text[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends whether or not the spawn worked. Once out[1] and err[1]
    // are closed here, reads on out[0] and err[0] reach end of file when the child exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        throw std::runtime_error("the harness could not be started");
    }
    child.in = in[1];
    child.out = out[0];
    child.err = err[0];
    return child;
}

// Any status where the child did not exit normally, such as a kill by a signal, gives -1.
int exit_code(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

}  // namespace qf::test
