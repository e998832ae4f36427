/*
 * Tests open_url through a script named xdg-open placed first on PATH, which records the arguments
 * it gets. The tests check that the URL arrives as a single argument, that the child is reaped,
 * and that bad URLs or a missing opener are refused. The restart test spawns this test binary with
 * stage variables set. Stage 1 stores arguments and calls restart. Stage 2, in the re-executed
 * program, writes its own command line for the parent to compare.
 */
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/env.hpp"
#include "platform/open_url.hpp"
#include "platform/restart.hpp"
#include "scratch.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qf::test::ScopedEnv;
using qf::test::TempDir;

// A missing file reads as empty text.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The opener runs asynchronously, so the test polls every 5 ms until the file exists and is
// non-empty, up to the timeout.
bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(path) && !slurp(path).empty()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Zombie children of this process, from /proc.
int zombie_children() {
    // Every numeric /proc entry is a process. Its stat line holds the state and the parent pid,
    // which identify zombie children of this test.
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = slurp(entry.path() / "stat");
        // The command name in parentheses may itself contain spaces or ")", so the last ")" is
        // used. Skipping ") " leaves the state letter and then the parent pid.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == ::getpid() && state == 'Z') ++zombies;
    }
    return zombies;
}

// A stand-in xdg-open that records its arguments, one per line.
struct FakeOpener {
    TempDir dir;
    fs::path out = dir / "args";
    ScopedEnv env;
    // The script writes each argument on its own line to the file named by QF_FAKE_OPEN_OUT.
    // owner_all makes it executable, and putting its folder first on PATH means it is found first.
    // "/usr/bin:/bin" is used when PATH is unset.
    FakeOpener() {
        const auto script = dir / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                 "\"$QF_FAKE_OPEN_OUT\"\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        env.set("PATH", dir.path().string() + ":" + (path ? path : "/usr/bin:/bin"))
            .set("QF_FAKE_OPEN_OUT", out.string());
    }
};

// The URL reaches the program as one argument, untouched by any shell.
TEST(OpenUrl, PassesTheUrlAsOneArgument) {
    FakeOpener opener;
    // The URL holds spaces, quotes, ";", "$()" and backticks. Parsed by a shell it would split
    // into several arguments or run touch, creating "pwned" in the working directory.
    const std::string url = "https://example.invalid/a b;$(touch pwned)&x='1'`id`";
    ASSERT_TRUE(qf::platform::open_url(url));
    ASSERT_TRUE(wait_for_file(opener.out));
    EXPECT_EQ(slurp(opener.out), url + "\n");
    EXPECT_FALSE(fs::exists("pwned"));
    // The opener has exited and been reaped: no zombie stays behind.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (zombie_children() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(zombie_children(), 0);
}

TEST(OpenUrl, RefusesOptionLikeOrControlTextAndReportsAMissingOpener) {
    // Each is refused with EINVAL before anything runs: empty text, a leading dash that a program
    // would read as an option, and the control characters newline and DEL.
    for (const char* url : {"", "--help", "-x", "https://a\nb", "https://a\x7f"}) {
        auto refused = qf::platform::open_url(url);
        ASSERT_FALSE(refused) << url;
        EXPECT_EQ(refused.error().code, EINVAL);
    }
    TempDir empty;
    ScopedEnv env;
    // PATH holds only an empty folder, so the opener cannot be found and the error is ENOENT.
    env.set("PATH", empty.path().string());
    auto missing = qf::platform::open_url("https://example.invalid/");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

// The probe below runs in a child copy of this test program: stage 1 stores arguments and
// restarts, stage 2 (the restarted program) writes what it was started with.
TEST(RestartProbe, Stage) {
    auto stage = qf::platform::env_var("QF_RESTART_STAGE");
    auto out = qf::platform::env_var("QF_RESTART_OUT");
    // Both variables are set only by the spawning test, so a normal run skips this probe.
    if (!stage || !out) GTEST_SKIP() << "runs only inside Restart.ReexecutesWithTheStoredArguments";
    if (*stage == "1") {
        // Stage 1 stores a renamed first argument, one with spaces and an empty one. The stage is
        // set to 2 so the re-executed program writes its command line instead of restarting again.
        // If restart returns at all, it has failed.
        qf::platform::remember_arguments(
            std::vector<std::string>{"quillforge-renamed", "--gtest_filter=RestartProbe.Stage",
                                     "an argument with spaces", ""});
        ::setenv("QF_RESTART_STAGE", "2", 1);
        auto failed = qf::platform::restart();
        std::ofstream(*out) << "restart failed: " << failed.error().message();
        FAIL();
    }
    // /proc/self/cmdline holds the arguments, each ended by a NUL byte.
    std::string cmdline = slurp("/proc/self/cmdline");
    std::ofstream(*out, std::ios::binary) << cmdline;
}

TEST(Restart, ReexecutesWithTheStoredArguments) {
    TempDir dir;
    const auto out = dir / "cmdline";
    ScopedEnv env;
    env.set("QF_RESTART_STAGE", "1").set("QF_RESTART_OUT", out.string());
    // The running binary's path, from /proc/self/exe.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=RestartProbe.Stage";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t quiet;  // the child's own test report is not ours
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // environ carries the stage variables set above to the child.
    const int spawned = ::posix_spawn(&pid, self.c_str(), &quiet, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Exit status 0 means the probe chain ran without failing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    static constexpr char argv_bytes[] =
        "quillforge-renamed\0--gtest_filter=RestartProbe.Stage\0an argument with spaces\0\0";
    // Every argument is followed by a NUL, so the empty last argument leaves two NULs at the end.
    // Subtracting one drops the literal's own terminator.
    const std::string expected(argv_bytes, sizeof argv_bytes - 1);
    EXPECT_EQ(slurp(out), expected);
}

TEST(Restart, KeepsACopyOfArgv) {
    const char* argv[] = {"quillforge", "--flag", nullptr};
    // The argv array is local, so remembered_arguments must hold its own copy of the strings.
    qf::platform::remember_arguments(2, argv);
    EXPECT_EQ(qf::platform::remembered_arguments(),
              (std::vector<std::string>{"quillforge", "--flag"}));
}

}  // namespace
