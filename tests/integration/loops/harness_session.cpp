/*
 * Runs the harness binary as a child with a pipe on each standard stream, writes JSON request
 * lines to its stdin and gathers its output on two reader threads. Stdout is cut into lines, each
 * kept as a JSON object (or as {"unreadable": text}) in lines_; stderr is kept whole as text in
 * err_. The readers and the waiting calls share mutex_ and changed_. next hands lines out in order
 * through the cursor taken_, so each line is returned at most once, and lines passed over while
 * looking for a match are never seen again.
 */
#include "harness_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace qf::test {

HarnessSession::HarnessSession(const std::map<std::string, std::string>& env,
                               const std::vector<std::string>& args,
                               const std::filesystem::path& cwd) {
    // O_CLOEXEC keeps every pipe end out of the spawned program; the child's ends still reach it
    // because the dup2 copies onto 0, 1 and 2 do not carry the flag.
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Only the child starts in `cwd`; the test process keeps its own directory.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    // The child's environment is built from scratch: PATH, the given `env` and the sanitizer
    // settings, nothing else of the test's.
    std::vector<std::string> env_text{"PATH=/usr/bin:/bin"};
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    // The sanitizers' settings of the test run reach the harness too.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env_text.push_back(std::string(name) + "=" + value);
    // These pointers point into env_text's strings, which must outlive the posix_spawn call; the
    // arrays end with a null entry.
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
    // The parent drops the child's ends, so the readers see end of file once the child exits, and
    // a write fails once the child closes its input.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) throw std::runtime_error("the harness could not be started");
    in_ = in[1];
    out_reader_ = std::thread([this, fd = out[0]] { read_output(fd, true); });
    err_reader_ = std::thread([this, fd = err[0]] { read_output(fd, false); });
}

HarnessSession::~HarnessSession() {
    if (pid_ > 0) {
        // Killing and reaping first closes the child's write ends, so the joins below cannot block
        // on readers waiting for output.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
}

// A partial last line waits in `pending` across reads: after reading `{"a":1}\n{"b"`, one object
// is stored and `{"b"` waits for its newline.
void HarnessSession::read_output(int fd, bool is_out) {
    std::string pending;
    char buf[4096];
    for (;;) {
        const auto n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard lock(mutex_);
        if (!is_out) {
            err_.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            boost::system::error_code ec;
            auto value = boost::json::parse(std::string_view(pending).substr(0, end), ec);
            if (!ec && value.is_object()) {
                lines_.push_back(std::move(value.as_object()));
            } else {
                // Not a JSON object: kept as text so that the test shows it.
                lines_.push_back({{"unreadable", pending.substr(0, end)}});
            }
            pending.erase(0, end + 1);
        }
        changed_.notify_all();
    }
    // Only the end of stdout sets out_closed_, which is what stops next from waiting; the end of
    // stderr does not.
    close(fd);
    std::lock_guard lock(mutex_);
    if (is_out) out_closed_ = true;
    changed_.notify_all();
}

void HarnessSession::send(const boost::json::object& request) {
    const auto line = boost::json::serialize(request) + "\n";
    std::size_t written = 0;
    // Writes may be partial, so the loop resumes at `written`; an interrupted write is retried.
    while (written < line.size()) {
        const auto n = write(in_, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the harness does not read its input");
        written += static_cast<std::size_t>(n);
    }
}

std::optional<boost::json::object> HarnessSession::next(
    const std::function<bool(const boost::json::object&)>& match,
    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        // A match is returned with taken_ moved past it.
        for (; taken_ < lines_.size(); ++taken_) {
            if (match(lines_[taken_])) return lines_[taken_++];
        }
        // Once stdout has ended no line can arrive, so waiting longer is pointless.
        if (out_closed_) return std::nullopt;
        // A wakeup that brought new lines scans them even at the deadline; the next wait then
        // times out at once and ends the call.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout &&
            taken_ == lines_.size())
            return std::nullopt;
    }
}

std::optional<boost::json::object> HarnessSession::next_event(std::string_view name,
                                                              std::chrono::milliseconds timeout) {
    return next(
        [&](const boost::json::object& line) {
            const auto* event = line.if_contains("event");
            return event && event->is_string() && event->as_string() == name;
        },
        timeout);
}

std::optional<boost::json::object> HarnessSession::reply(std::int64_t id,
                                                         std::chrono::milliseconds timeout) {
    return next(
        [&](const boost::json::object& line) {
            const auto* value = line.if_contains("id");
            // A reply whose id is missing or is not an integer never matches.
            return value && value->is_int64() && value->as_int64() == id;
        },
        timeout);
}

// Both accessors return copies taken under the lock, so callers never touch the readers' buffers.
std::vector<boost::json::object> HarnessSession::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string HarnessSession::err() const {
    std::lock_guard lock(mutex_);
    return err_;
}

int HarnessSession::finish(std::chrono::milliseconds timeout) {
    if (in_ >= 0) {
        // Closing stdin gives the child end of input before it is waited for, polling every 10 ms.
        close(in_);
        in_ = -1;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // Past the deadline the child is killed and -1 is returned; the readers are then left
            // for the destructor to join.
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    // A child ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qf::test
