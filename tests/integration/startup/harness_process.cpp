/*
 * Runs the harness binary once as a child process with exactly the given environment, arguments
 * and working directory. It writes `input` to the child's stdin while collecting stdout and stderr
 * in one poll loop, then reaps the child and returns both texts with its exit code.
 */
#include "harness_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace qf::test {

HarnessRun run_harness(const std::map<std::string, std::string>& env, const std::string& input,
                       const std::filesystem::path& cwd, const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    // The child gets only these variables; PATH is added only when the caller omits it.
    std::vector<std::string> env_text;
    if (!env.contains("PATH")) env_text.emplace_back("PATH=/usr/bin:/bin");
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    // The pointers point into env_text's strings, so env_text must not change until the spawn.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_text{QF_HARNESS};
    arg_text.insert(arg_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn, unlike posix_spawnp, does no PATH search, so argv[0] must name the binary by
    // its full path.
    const std::string& program = arg_text.front();

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends so reads see end of file once the child exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) throw std::runtime_error("spawn");

    HarnessRun run;
    std::size_t written = 0;
    int in_fd = in[1];
    // An empty input closes stdin at once, so the harness reads end of file straight away.
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        // poll ignores a negative fd, so once stdin is closed its entry never fires.
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
        if (poll(fds, 3, 20000) <= 0) break;  // a harness that hangs fails the test
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            // POLLHUP leads to a read too; a read of 0 or less marks that stream as finished.
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const auto n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buf, static_cast<std::size_t>(n));
            } else {
                (i == 0 ? out_open : err_open) = false;
            }
        }
        if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR))) {
            // Feeding stdin inside the same loop keeps a child that writes a lot before reading
            // from blocking on a full pipe.
            const auto n = write(in_fd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out[0]);
    close(err[0]);
    int status = 0;
    // A stream still open means the loop gave up, so the child is killed before the wait.
    if (out_open || err_open) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    // -1 stands for any end that is not a normal exit, such as death by a signal.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace qf::test
