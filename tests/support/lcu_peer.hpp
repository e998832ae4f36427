#pragma once
// Test support: test certificates as files, the fake League client (a Node process), statuses
// collected from `lcu_events`, and stderr captured into a file.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/json/value.hpp>

#include "lcu/status.hpp"
#include "test_pki.hpp"

namespace qf::lcu::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_whole(const fs::path& path);
void write_whole(const fs::path& path, std::string_view text);

// A fresh folder under the temporary directory, removed with everything in it.
using net::test::TempDir;

// A CA of the test and a server certificate for "rclient" issued by it, plus a second CA with
// its own server certificate (a peer the program must refuse), as PEM files in `dir`.
struct TestCertificates {
    explicit TestCertificates(const fs::path& dir);
    fs::path ca;           // PEM of the trusted test CA
    fs::path server_cert;  // issued by `ca`
    fs::path server_key;
    fs::path other_cert;  // issued by another CA
    fs::path other_key;
};

// The fake League client of tests/peers/lcu, listening on a free loopback port.
class FakeLeagueClient {
public:
    struct Options {
        std::string password = "test-password";
        bool plain = false;
        fs::path cert;
        fs::path key;
        std::optional<fs::path> session;
        std::uint16_t port = 0;  // 0: any free port
        bool keep_alive = true;  // false: every answer closes its connection
    };

    explicit FakeLeagueClient(Options options);
    ~FakeLeagueClient();

    std::uint16_t port() const { return port_; }
    // Sends one command; waits for its acknowledgement.
    void command(const boost::json::object& command);
    // The next output line for which `match` holds (others are passed over); fails the test
    // after `timeout`.
    std::optional<boost::json::object> wait_for(
        const std::function<bool(const boost::json::object&)>& match,
        std::chrono::milliseconds timeout = 10s);
    void wait_subscribed();
    std::uint64_t count(std::string_view path);
    // Stops the process (closing every connection) and waits for it.
    void stop();

private:
    std::optional<std::string> next_line(std::chrono::steady_clock::time_point deadline);

    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::uint16_t port_ = 0;
};

// The lockfile text for a fake client.
std::string lockfile_text(std::uint16_t port, std::string_view password,
                          std::string_view protocol = "https");

// Runs an io_context on a thread of its own until destroyed.
class IoThread {
public:
    IoThread();
    ~IoThread();
    boost::asio::io_context& context() { return io_; }
    boost::asio::any_io_executor executor() { return io_.get_executor(); }

private:
    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread thread_;
};

// Collects what arrives on the receiving side of `lcu_events`.
class StatusCollector {
public:
    StatusCollector(boost::asio::any_io_executor executor, runtime::Receiver<LcuStatus> receiver);
    // The next status, or none after `timeout`.
    std::optional<LcuStatus> next(std::chrono::milliseconds timeout = 10s);
    // Drops the receiver: the watcher's next send fails.
    void close();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<LcuStatus> statuses;
    };
    std::shared_ptr<State> state_;
    std::shared_ptr<runtime::Receiver<LcuStatus>> receiver_;
};

// While alive, the process's stderr goes to a file; `text()` reads what was written so far.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string text() const;
    // Waits until the captured text contains `needle`.
    bool wait_for(std::string_view needle, std::chrono::milliseconds timeout = 10s) const;

private:
    TempDir dir_;
    int saved_ = -1;
};

// Points the lockfile search at `lockfile` alone (besides the fixed drives of an empty Wine
// prefix) and restores the environment afterwards.
class SearchEnvironment {
public:
    SearchEnvironment(const fs::path& lockfile, const fs::path& prefix,
                      std::optional<fs::path> local_ca);

private:
    // Set in this order, restored in the reverse one.
    net::test::ScopedEnv lockfile_;
    net::test::ScopedEnv prefix_;
    net::test::ScopedEnv program_data_;
    net::test::ScopedEnv local_ca_;
};

}  // namespace qf::lcu::test
