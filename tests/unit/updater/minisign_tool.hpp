/*
 * Test helpers that run the minisign program to make real key pairs and signatures, so the
 * verifier is checked against the tool's own output. read_file and write_file read and write whole
 * files as raw bytes. run_quietly starts a program found on PATH with its standard streams sent to
 * /dev/null and waits for it to end. MinisignKeys makes a folder under the temporary directory,
 * generates both key pairs there when it is built and removes the folder when it is destroyed.
 * sign reuses the same two file names on every call, so only the text it returns lasts;
 * with_trusted_comment rewrites the third line of such a text.
 */
#pragma once
// Keys and signatures made by the minisign program at test time, in a folder of their own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// environ is passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace qf::test {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs a program with an argument vector, its output discarded; true when it exits with 0.
inline bool run_quietly(std::vector<std::string> args) {
    // argv points into the strings in args, which live until the function returns, and ends with
    // the null entry that exec requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // stdin is opened on /dev/null as well, so a program that asks for input reads end of file
    // instead of waiting.
    posix_spawn_file_actions_addopen(&quiet, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    // posix_spawnp returns an error number rather than setting errno; any result other than zero
    // counts as failure.
    if (spawned != 0) return false;
    int status = 0;
    // waitpid is called again after any failure, for example when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A child ended by a signal is not WIFEXITED, so it counts as a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder with two minisign key pairs ("good" and "other").
class MinisignKeys {
public:
    MinisignKeys() {
        std::random_device random;
        // The process id and a random number keep the folders of test runs that overlap apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("qf-minisign-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(dir_);
        for (const char* name : {"good", "other"}) {
            // -W makes a secret key with no password, so sign can run without input, and -f lets
            // the files be overwritten.
            if (!run_quietly({"minisign", "-G", "-f", "-W", "-p", pub(name).string(), "-s",
                              secret(name).string()}))
                throw std::runtime_error("minisign -G failed");
        }
    }
    // Removal errors are ignored, so the destructor never throws.
    ~MinisignKeys() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    MinisignKeys(const MinisignKeys&) = delete;
    MinisignKeys& operator=(const MinisignKeys&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path pub(const std::string& key) const { return dir_ / (key + ".pub"); }
    std::filesystem::path secret(const std::string& key) const { return dir_ / (key + ".key"); }
    std::string pub_text(const std::string& key = "good") const { return read_file(pub(key)); }

    // The signature file's text for `content` ("ED", or legacy "Ed").
    std::string sign(std::string_view content, const std::string& key = "good", bool legacy = false,
                     const std::string& trusted_comment = "timestamp:1 file:artefact") const {
        const auto file = dir_ / "artefact";
        const auto sig = dir_ / "artefact.minisig";
        // Both files are overwritten on each call, so an earlier signature survives only as the
        // returned text.
        write_file(file, content);
        std::vector<std::string> args{"minisign", "-S",           "-s", secret(key).string(),
                                      "-m",       file.string(),  "-x", sig.string(),
                                      "-t",       trusted_comment};
        // -l asks for a legacy signature instead of the default prehashed one.
        if (legacy) args.push_back("-l");
        if (!run_quietly(args)) throw std::runtime_error("minisign -S failed");
        return read_file(sig);
    }

private:
    std::filesystem::path dir_;
};

// The signature text with its trusted comment replaced (its global signature then fails).
inline std::string with_trusted_comment(const std::string& signature, const std::string& comment) {
    std::istringstream in(signature);
    std::string line, out;
    // Line index 2 is the trusted comment line of the four-line signature text; each line,
    // including the replaced one, ends with a newline.
    for (int i = 0; std::getline(in, line); ++i)
        out += (i == 2 ? "trusted comment: " + comment : line) + "\n";
    return out;
}

}  // namespace qf::test
