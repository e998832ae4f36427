#pragma once
// quillforge-harness as a child process whose input stays open: the test writes requests while
// it watches the replies and events arrive, then ends the input and waits for the exit.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/json/object.hpp>

namespace qf::test {

class HarnessSession {
public:
    // `env` replaces the environment (plus PATH and the sanitizers' settings, see
    // spawn_harness); `args` follow the program name.
    HarnessSession(const std::map<std::string, std::string>& env,
                   const std::vector<std::string>& args, const std::filesystem::path& cwd);
    ~HarnessSession();  // kills a harness that is still running
    HarnessSession(const HarnessSession&) = delete;
    HarnessSession& operator=(const HarnessSession&) = delete;

    // Writes one request line.
    void send(const boost::json::object& request);

    // Waits (up to `timeout`) for an output line, after the ones already taken, for which
    // `match` holds; lines passed over stay in `lines()`. None after the timeout.
    std::optional<boost::json::object> next(
        const std::function<bool(const boost::json::object&)>& match,
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The next event of that name.
    std::optional<boost::json::object> next_event(
        std::string_view name, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The reply to request `id`.
    std::optional<boost::json::object> reply(
        std::int64_t id, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Sends {"id":id,"cmd":command} and waits for its reply.
    std::optional<boost::json::object> call(
        std::int64_t id, std::string_view command,
        std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Every output line so far, parsed, in order.
    std::vector<boost::json::object> lines() const;
    std::string err() const;

    // Ends the input and waits for the exit status (-1: killed after `timeout`, or a signal).
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    void read_output(int fd, bool is_out);

    pid_t pid_ = -1;
    int in_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<boost::json::object> lines_;
    std::size_t taken_ = 0;  // lines before this index were looked at by next()
    std::string err_;
    bool out_closed_ = false;
    std::thread out_reader_;
    std::thread err_reader_;
};

}  // namespace qf::test
