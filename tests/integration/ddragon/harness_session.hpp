#pragma once
// quillforge-harness as a child process spoken to line by line: a request is written, and its
// reply is awaited before the next one is sent.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qf::ddragon::test {

class HarnessSession {
public:
    // `env` replaces the environment (PATH aside); `cwd` is the child's working directory.
    HarnessSession(const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::string& cwd);
    ~HarnessSession();  // closes its input and waits for it (killing it after a while)
    HarnessSession(const HarnessSession&) = delete;
    HarnessSession& operator=(const HarnessSession&) = delete;

    // Writes one request line and answers the reply line with the same id ({"id":…,"ok":…} or
    // {"id":…,"err":…}); event lines are passed over. Nothing when no reply comes in time.
    std::optional<std::string> call(int id, const std::string& command,
                                    std::chrono::milliseconds wait = std::chrono::seconds(20));

    // Closes the input and answers the exit status (-1 when it did not end in time).
    int finish();

    const std::string& errors() const noexcept { return err_; }

private:
    bool pump(std::chrono::steady_clock::time_point until);  // false on time-out or end

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, errfd_ = -1;
    std::string out_buffer_, err_;
    int status_ = -1;
};

}  // namespace qf::ddragon::test
