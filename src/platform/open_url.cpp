#include "platform/open_url.hpp"

#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace qf::platform {

namespace {

bool acceptable_url(std::string_view url) {
    if (url.empty() || url.front() == '-') return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Waits for the child in a thread of its own so that it never stays a zombie.
void reap_later(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the browser still opens; the child is reaped when we exit.
    }
}

}  // namespace

std::expected<void, OsError> open_url(std::string_view url) {
    if (!acceptable_url(url)) return std::unexpected(OsError{EINVAL});

    posix_spawnattr_t attr;
    if (int rc = ::posix_spawnattr_init(&attr); rc != 0) return std::unexpected(OsError{rc});
    struct AttrGuard {
        posix_spawnattr_t* attr;
        ~AttrGuard() { ::posix_spawnattr_destroy(attr); }
    } guard{&attr};
    // The child starts with no blocked signals and default dispositions, whatever this thread has.
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &empty);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = "xdg-open";
    std::string argument(url);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ); rc != 0)
        return std::unexpected(OsError{rc});
    reap_later(pid);
    return {};
}

}  // namespace qf::platform
