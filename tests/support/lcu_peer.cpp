/*
 * Test helpers that write a trusted and an untrusted certificate pair to disk, run the fake League
 * client as a Node child process speaking one JSON object per line over its stdin and stdout,
 * gather statuses from a receiver into a locked queue, redirect the process's stderr into a
 * temporary file, and set the environment variables the lockfile search reads. FakeLeagueClient's
 * constructor spawns the process and blocks until a "ready" line reports the port. command,
 * wait_subscribed and count write to the child's stdin, then scan its output through wait_for,
 * which consumes every line it passes over. stop closes stdin first so the child can exit on its
 * own before it is killed.
 */
#include "lcu_peer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

extern char** environ;

namespace qf::lcu::test {

// Reads the file as raw bytes into a string; when the file cannot be opened the stream starts at
// end and the result is empty.
std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Creates missing parent folders first, then replaces any existing content; binary mode leaves the
// text's line endings unchanged.
void write_whole(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

namespace {

// Builds the null-terminated argv that posix_spawnp expects, pointing into the strings of `args`
// themselves, so `args` must outlive every use of the result.
std::vector<char*> argv_of(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

TestCertificates::TestCertificates(const fs::path& dir) {
    ca = dir / "ca.pem";
    server_cert = dir / "server.pem";
    server_key = dir / "server.key";
    other_cert = dir / "other-server.pem";
    other_key = dir / "other-server.key";
    // The real client's certificate names "rclient", not the address: the name is not checked.
    const net::test::LeafSpec rclient{
        .common_name = "rclient", .dns_names = {"rclient"}, .ip_addresses = {}};
    // Two freshly made CAs: only `trusted` is written out as `ca`, so a peer presenting the
    // `other` pair chains to an authority the program was not given.
    const net::test::TestCa trusted("quillforge test CA");
    const net::test::TestCa other("some other CA");
    write_whole(ca, trusted.pem());
    const auto issued = trusted.issue(rclient);
    write_whole(server_cert, issued.cert_pem);
    write_whole(server_key, issued.key_pem);
    // Same leaf spec as the trusted pair, so the two pairs differ only in their issuer.
    const auto stranger = other.issue(rclient);
    write_whole(other_cert, stranger.cert_pem);
    write_whole(other_key, stranger.key_pem);
}

// Builds the Node command line; the champion list always comes from the same fixture file, and the
// port is passed as given, 0 included.
FakeLeagueClient::FakeLeagueClient(Options options) {
    std::vector<std::string> args = {
        "node",        QF_SOURCE_DIR "/tests/peers/lcu/fake_lcu.mjs",
        "--password",  options.password,
        "--champions", QF_FIXTURES "/lcu/champion-summary_zh_CN_2026-08.json",
        "--port",      std::to_string(options.port)};
    // In plain mode no certificate paths are passed; otherwise cert and key go to the fake as they
    // are set in Options.
    if (options.plain) {
        args.push_back("--plain");
    } else {
        args.insert(args.end(), {"--cert", options.cert.string(), "--key", options.key.string()});
    }
    if (options.session) args.insert(args.end(), {"--session", options.session->string()});
    if (!options.keep_alive) args.push_back("--no-keep-alive");

    // Both pipes are close-on-exec so the child keeps only the ends duplicated onto its stdin and
    // stdout, since dup2 does not carry the flag to the new descriptor.
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    auto argv = argv_of(args);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    // The parent keeps the write end of the child's stdin and the read end of its stdout; the
    // child's ends were closed just above, so EOF reaches either side once the other closes.
    in_ = to_child[1];
    out_ = from_child[0];
    if (failed != 0) throw std::runtime_error("node could not be started");
    pid_ = pid;
    // Blocks up to 20 seconds for the first JSON line holding "ready", whose value is the port
    // actually bound, e.g. {"ready": 41234} when Options asked for port 0.
    auto ready = wait_for([](const boost::json::object& o) { return o.contains("ready"); }, 20s);
    if (!ready) throw std::runtime_error("the fake League client did not start");
    port_ = static_cast<std::uint16_t>(ready->at("ready").to_number<std::uint64_t>());
}

FakeLeagueClient::~FakeLeagueClient() { stop(); }

// Returns at once when there is no child, so a second call, or the destructor after an explicit
// stop, does nothing.
void FakeLeagueClient::stop() {
    if (pid_ < 0) return;
    ::close(in_);  // end of input ends the fake
    in_ = -1;
    int status = 0;
    // Polls for exit up to 100 times, 20 ms apart, about two seconds in all, before falling back
    // to SIGKILL and a blocking wait, so the child is always reaped.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    if (pid_ >= 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    ::close(out_);
    out_ = -1;
}

// Returns one line without its newline, reading more from the child into buffer_ only when no
// complete line is buffered; bytes past the newline stay for the next call. Returns nothing at the
// deadline, at EOF or on a read error.
std::optional<std::string> FakeLeagueClient::next_line(
    std::chrono::steady_clock::time_point deadline) {
    while (true) {
        if (auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return std::nullopt;
        pollfd fd{out_, POLLIN, 0};
        // A poll timeout or interruption loops back, and the time left is recomputed from the
        // deadline each round.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

// Lines that are not JSON objects, and objects `match` rejects, are consumed and lost to later
// calls; a timeout or EOF records a non-fatal gtest failure and returns nothing.
std::optional<boost::json::object> FakeLeagueClient::wait_for(
    const std::function<bool(const boost::json::object&)>& match,
    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto line = next_line(deadline)) {
        boost::system::error_code ec;
        auto value = boost::json::parse(*line, ec);
        if (ec || !value.is_object()) continue;
        if (match(value.as_object())) return value.as_object();
    }
    ADD_FAILURE() << "the fake League client did not report what was awaited";
    return std::nullopt;
}

// Writes the command as one JSON line, looping over partial writes. Any cmd other than "count" and
// "stop" is then awaited as {"done": cmd}; "count" is answered by a count line that count() reads
// itself. The command needs a string "cmd", or at() or as_string() throws after the line was
// already sent.
void FakeLeagueClient::command(const boost::json::object& command) {
    const std::string line = boost::json::serialize(command) + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(in_, line.data() + written, line.size() - written);
        if (n <= 0) throw std::runtime_error("the fake League client is gone");
        written += static_cast<std::size_t>(n);
    }
    const std::string cmd(command.at("cmd").as_string());
    if (cmd == "count" || cmd == "stop") return;
    wait_for([&](const boost::json::object& o) {
        return o.contains("done") && o.at("done") == cmd.c_str();
    });
}

// Waits for the fake to report a subscription and checks that it named the champ-select session
// event.
void FakeLeagueClient::wait_subscribed() {
    auto line = wait_for([](const boost::json::object& o) { return o.contains("subscribed"); });
    if (line) {
        EXPECT_EQ(line->at("subscribed"), "OnJsonApiEvent_lol-champ-select_v1_session");
    }
}

// Asks the fake for its count for `path`; when no answer comes in time the result is 0, and
// wait_for has already failed the test.
std::uint64_t FakeLeagueClient::count(std::string_view path) {
    command({{"cmd", "count"}, {"path", path}});
    auto line = wait_for([](const boost::json::object& o) { return o.contains("count"); });
    return line ? line->at("count").to_number<std::uint64_t>() : 0;
}

// e.g. port 51234 and password "pw" give "LeagueClient:4242:51234:pw:https".
std::string lockfile_text(std::uint16_t port, std::string_view password,
                          std::string_view protocol) {
    return "LeagueClient:4242:" + std::to_string(port) + ":" + std::string(password) + ":" +
           std::string(protocol);
}

// The work guard keeps run() from returning while the context has no work, so handlers posted
// later still run on thread_; io_ and work_ are declared before thread_, so both exist when the
// thread starts.
IoThread::IoThread() : work_(boost::asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}

// Dropping the guard alone would let run() return only once all work is done; stop() makes it
// return at once, abandoning pending coroutines, and then the thread is joined.
IoThread::~IoThread() {
    work_.reset();
    io_.stop();
    thread_.join();
}

// State and receiver are shared with the detached coroutine, so they live on if it is still
// suspended when the collector is destroyed. Each received status is appended under the mutex and
// waiters are woken; the loop ends once receive() yields nothing.
StatusCollector::StatusCollector(boost::asio::any_io_executor executor,
                                 runtime::Receiver<LcuStatus> receiver)
    : state_(std::make_shared<State>()),
      receiver_(std::make_shared<runtime::Receiver<LcuStatus>>(std::move(receiver))) {
    boost::asio::co_spawn(
        executor,
        [state = state_, receiver = receiver_]() -> boost::asio::awaitable<void> {
            while (auto status = co_await receiver->receive()) {
                std::lock_guard lock(state->mutex);
                state->statuses.push_back(std::move(*status));
                state->changed.notify_all();
            }
        },
        boost::asio::detached);
}

// The predicate covers spurious wakeups and statuses that arrived before the call; statuses come
// out oldest first.
std::optional<LcuStatus> StatusCollector::next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    if (!state_->changed.wait_for(lock, timeout, [&] { return !state_->statuses.empty(); }))
        return std::nullopt;
    LcuStatus status = std::move(state_->statuses.front());
    state_->statuses.pop_front();
    return status;
}

void StatusCollector::close() { receiver_->close(); }

// Flushes buffered stderr output first so it goes to the old target, then keeps a duplicate of the
// original descriptor in saved_ for the destructor. O_APPEND makes every write land at the end of
// the file.
StderrCapture::StderrCapture() {
    ::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

// Flushes again so output buffered during the capture lands in the file before fd 2 is pointed
// back at the saved descriptor.
StderrCapture::~StderrCapture() {
    ::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

// Rereads the whole file each call, so it returns everything written so far.
std::string StderrCapture::text() const { return read_whole(dir_ / "stderr"); }

// Polls the file every 10 ms; the text is checked before the deadline, so text already present
// returns true even with a zero timeout.
bool StderrCapture::wait_for(std::string_view needle, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text().find(needle) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Each ScopedEnv holds its variable for this object's lifetime; null is passed for ProgramData,
// and for QUILLFORGE_LOCAL_CA when local_ca is empty.
SearchEnvironment::SearchEnvironment(const fs::path& lockfile, const fs::path& prefix,
                                     std::optional<fs::path> local_ca)
    : lockfile_("QUILLFORGE_LOCKFILE", &lockfile.native()),
      prefix_("WINEPREFIX", &prefix.native()),
      program_data_("ProgramData", nullptr),
      local_ca_("QUILLFORGE_LOCAL_CA", local_ca ? &local_ca->native() : nullptr) {
    // The prefix folder is created so that the search finds an empty Wine prefix there.
    fs::create_directories(prefix);
}

}  // namespace qf::lcu::test
