/*
 * Keeps the harness running with its standard input open. send writes JSON lines to it, and two
 * reader threads collect its output: each standard-output line is parsed into an object, and
 * standard error is kept as text. The readers append under one mutex and wake a condition
 * variable. next, and through it next_event, reply and call, scans the collected lines from a
 * cursor and waits on that variable for more. finish closes the input, waits for the exit and
 * joins the readers; the destructor kills a harness that finish did not reap.
 */
#include "harness_session.hpp"

#include "harness_child.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace qf::test {

HarnessSession::HarnessSession(const std::map<std::string, std::string>& env,
                               const std::vector<std::string>& args,
                               const std::filesystem::path& cwd) {
    // This affects the whole test process, not only this session.
    signal(SIGPIPE, SIG_IGN);  // a child that died makes the next write fail, not the test
    const HarnessChild child = spawn_harness(env, args, cwd);
    pid_ = child.pid;
    in_ = child.in;
    // Each reader owns its descriptor and closes it at end of file.
    out_reader_ = std::thread([this, fd = child.out] { read_output(fd, true); });
    err_reader_ = std::thread([this, fd = child.err] { read_output(fd, false); });
}

HarnessSession::~HarnessSession() {
    // finish sets pid_ to -1, so only a child that was not reaped is killed here. The kill makes
    // its output pipes reach end of file, so the joins below can return.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
}

void HarnessSession::read_output(int fd, bool is_out) {
    std::string pending;
    char buf[4096];
    for (;;) {
        const auto n = read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried instead of being taken as end of file.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard lock(mutex_);
        if (!is_out) {
            err_.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        // pending carries a partial line from one read to the next. For example, a read of {"a":1}
        // plus a newline plus {"b" stores one object and keeps {"b" for the next read.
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
        // Notified once per read, after every complete line in it has been stored.
        changed_.notify_all();
    }
    // Text after the last newline stays in pending and is never stored.
    close(fd);
    std::lock_guard lock(mutex_);
    // Only the standard-output reader sets out_closed_, since next() looks only at those lines.
    if (is_out) out_closed_ = true;
    changed_.notify_all();
}

void HarnessSession::send(const boost::json::object& request) {
    const auto line = boost::json::serialize(request) + "\n";
    std::size_t written = 0;
    // Loops over partial writes. Because SIGPIPE is ignored, writing to a dead harness fails with
    // an error that becomes the exception below.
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
        // taken_ moves past every line checked, matching or not, so a later next() with a
        // different match never sees a line skipped here.
        for (; taken_ < lines_.size(); ++taken_) {
            // The post-increment returns the match and moves the cursor past it.
            if (match(lines_[taken_])) return lines_[taken_++];
        }
        // Once output has closed and every line has been scanned, no more can arrive, so this
        // returns at once instead of waiting out the timeout.
        if (out_closed_) return std::nullopt;
        // A timeout gives nothing only if no new line arrived in the meantime; otherwise the new
        // lines are scanned first, and the next wait, already past the deadline, times out at
        // once.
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
            // Only an integer id matches: a reply with "id":7 matches id 7, but "id":"7" or 7.0
            // does not.
            return value && value->is_int64() && value->as_int64() == id;
        },
        timeout);
}

std::optional<boost::json::object> HarnessSession::call(std::int64_t id, std::string_view command,
                                                        std::chrono::milliseconds timeout) {
    send({{"id", id}, {"cmd", command}});
    // The search starts at the cursor, so a reply that an earlier next() already passed over is
    // not found.
    return reply(id, timeout);
}

std::vector<boost::json::object> HarnessSession::lines() const {
    std::lock_guard lock(mutex_);
    // A copy of every parsed line, including those already taken.
    return lines_;
}

std::string HarnessSession::err() const {
    std::lock_guard lock(mutex_);
    return err_;
}

int HarnessSession::finish(std::chrono::milliseconds timeout) {
    // Closing stdin is how the harness learns that its input has ended.
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // WNOHANG checks every 10 ms, so the deadline can be enforced.
        const auto done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            // The readers are not joined on this path; the destructor joins them, and the kill has
            // already made their pipes reach end of file.
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    // Joined only after the exit, so lines() and err() then hold everything the readers read up to
    // end of file.
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    return exit_code(status);
}

}  // namespace qf::test
