/*
 * Runs the harness program as a child process with three pipes and talks to it line by line. call
 * writes one request and reads stdout until the reply with that id. finish closes stdin, drains
 * both output pipes for up to ten seconds and collects the exit status. pump is the one reading
 * step both use.
 */
#include "harness_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace qf::ddragon::test {

using Clock = std::chrono::steady_clock;

HarnessSession::HarnessSession(const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env,
                               const std::string& cwd) {
    signal(SIGPIPE, SIG_IGN);  // a child that died makes the next write fail, not the test
    int in[2], out[2], err[2];
    // Close-on-exec leaves the child only its copies on 0, 1 and 2; a stray copy of the stdin
    // write end would keep the child from seeing end of input when finish closes it.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    // The child sees only PATH and the given variables.
    std::vector<std::string> env_text{"PATH=/usr/bin:/bin"};
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text{QF_HARNESS};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    const int spawned =
        posix_spawn(&pid_, argv_text[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With the child's ends closed here, end of file on out_ and errfd_ means the child closed or
    // exited.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    errfd_ = err[0];
    if (spawned != 0) throw std::runtime_error("spawn");
}

HarnessSession::~HarnessSession() {
    finish();
    if (out_ >= 0) close(out_);
    if (errfd_ >= 0) close(errfd_);
}

bool HarnessSession::pump(Clock::time_point until) {
    if (out_ < 0 && errfd_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    // At or past `until` pump returns false, which call and finish take as a timeout.
    if (left.count() <= 0) return false;
    pollfd fds[2] = {{out_, POLLIN, 0}, {errfd_, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) return false;
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
        // POLLHUP counts too, so a closed pipe is read once, gives 0, and is closed and set to -1;
        // poll skips negative descriptors afterwards.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        const auto n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
            (i == 0 ? out_buffer_ : err_).append(buf, static_cast<std::size_t>(n));
        } else {
            close(fds[i].fd);
            (i == 0 ? out_ : errfd_) = -1;
        }
    }
    return true;
}

std::optional<std::string> HarnessSession::call(int id, const std::string& command,
                                                std::chrono::milliseconds wait) {
    const std::string line = "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + command + "\"}\n";
    if (in_ < 0 || write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return std::nullopt;
    const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
    const auto until = Clock::now() + wait;
    for (;;) {
        // Events and replies to other ids are dropped; only the line starting with this id's
        // prefix comes back, without its newline.
        for (std::size_t end; (end = out_buffer_.find('\n')) != std::string::npos;) {
            std::string reply = out_buffer_.substr(0, end);
            out_buffer_.erase(0, end + 1);
            if (reply.starts_with(prefix)) return reply;
        }
        if (!pump(until)) return std::nullopt;
    }
}

int HarnessSession::finish() {
    // A second call returns the stored status without waiting again.
    if (pid_ < 0) return status_;
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (out_ >= 0 || errfd_ >= 0) {
        if (!pump(until)) break;
    }
    // Pipes still open after ten seconds get the child killed so waitpid cannot block; an exit by
    // signal gives -1.
    if (out_ >= 0 || errfd_ >= 0) kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
}

}  // namespace qf::ddragon::test
