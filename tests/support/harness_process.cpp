/*
 * Runs the harness to completion in one poll loop that feeds it the whole input while draining its
 * standard output and error, so neither side blocks on a full pipe. The loop ends when both
 * outputs reach end of file or when poll fails or sees nothing for 20 s. In that second case the
 * child is killed, and in every case it is reaped for its exit code.
 */
#include "harness_process.hpp"

#include "harness_child.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qf::test {

HarnessRun run_harness(const std::map<std::string, std::string>& env, const std::string& input,
                       const std::filesystem::path& cwd, const std::vector<std::string>& args) {
    const HarnessChild child = spawn_harness(env, args, cwd);

    HarnessRun run;
    std::size_t written = 0;
    int in_fd = child.in;
    // Empty input closes stdin at once, so the harness reads end of file right away.
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        // Once stdin is closed, in_fd is -1 and poll ignores that slot.
        pollfd fds[3] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}, {in_fd, POLLOUT, 0}};
        if (poll(fds, 3, 20000) <= 0) break;  // a harness that hangs fails the test
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too: the read then returns 0 and marks that stream closed.
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const auto n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buf, static_cast<std::size_t>(n));
            } else {
                (i == 0 ? out_open : err_open) = false;
            }
        }
        if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR))) {
            const auto n = write(in_fd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // A write error or the last byte closes stdin, which tells the harness its input has
            // ended.
            if (n < 0 || written == input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(child.out);
    close(child.err);
    int status = 0;
    // A stream can only still be open here if the loop broke on a poll timeout or error. The kill
    // makes sure the waitpid below returns.
    if (out_open || err_open) kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
    run.status = exit_code(status);
    return run;
}

}  // namespace qf::test
