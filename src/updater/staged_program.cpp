#include "updater/staged_program.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/fd.hpp"
#include "platform/os_error.hpp"

namespace qf::updater {
namespace {

namespace fs = std::filesystem;

// mkostemp's random part: six of A-Z, a-z, 0-9.
constexpr std::size_t random_length = 6;

std::string failed(std::string_view step, int code) {
    return fmt::format("{}: {}", step, platform::os_error_text(code));
}

fs::path folder_of(const fs::path& program) {
    auto folder = program.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

std::string staged_prefix(const fs::path& program) {
    return "." + program.filename().string() + ".update-";
}

bool is_staged_name(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + random_length || !name.starts_with(prefix)) return false;
    return std::all_of(
        name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        });
}

int flock_retrying(int fd, int operation) {
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Why the folder's lock was not taken.
enum class NoFolderLock {
    busy,         // another holds it
    unavailable,  // the folder cannot be opened or locked, so no sweep runs there either
};

// The folder's lock orders sweeps against creations: a creation holds it shared from before its
// file appears until the file is locked, a sweep holds it exclusively, so a sweep never meets a
// file whose install has not locked it yet. Never waits.
std::expected<platform::Fd, NoFolderLock> lock_folder(const fs::path& folder, int operation) {
    platform::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(NoFolderLock::unavailable);
    if (flock_retrying(fd.get(), operation | LOCK_NB) != 0)
        return std::unexpected(errno == EWOULDBLOCK ? NoFolderLock::busy
                                                    : NoFolderLock::unavailable);
    return fd;
}

// A sweep holds the folder only for moments, so a creation tries again after short pauses; a lock
// held for all of `patience` is not a sweep's (anyone who may read the folder may lock it).
std::expected<platform::Fd, std::string> lock_folder_for_creation(
    const fs::path& folder, std::chrono::steady_clock::duration patience) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const std::chrono::steady_clock::duration longest_pause = 100ms;
    for (std::chrono::steady_clock::duration pause = 5ms;;
         pause = std::min(2 * pause, longest_pause)) {
        auto lock = lock_folder(folder, LOCK_SH);
        if (lock) return std::move(*lock);
        // Where no sweep can run, the file is made without the lock.
        if (lock.error() == NoFolderLock::unavailable) return platform::Fd();
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= 0s)
            return std::unexpected(fmt::format(
                "the program's folder {} is locked by another process", folder.string()));
        std::this_thread::sleep_for(std::min(pause, left));
    }
}

std::vector<std::string> staged_names(int folder, std::string_view prefix) {
    std::vector<std::string> names;
    const int listing = ::dup(folder);
    if (listing < 0) return names;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
        if (is_staged_name(entry->d_name, prefix)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

void remove_if_stale(int folder, const std::string& name) {
    // O_NOFOLLOW: a link with our name is not ours; O_NONBLOCK: nor is a FIFO, and it must not
    // stall the sweep.
    const platform::Fd file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) return;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return;
    // A running install holds its file's lock until it ends.
    if (flock_retrying(file.get(), LOCK_EX | LOCK_NB) != 0) return;
    struct stat named {};
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != info.st_dev || named.st_ino != info.st_ino)
        return;
    ::unlinkat(folder, name.c_str(), 0);
}

// The files of this process's installs that are neither committed nor removed: whoever takes
// a file out removes it (or, for a commit, renames it).
struct RunningFiles {
    std::mutex mutex;
    std::set<fs::path> files;
};

RunningFiles& running_files() {
    static auto* running = new RunningFiles;  // never destroyed: the process may end anywhere
    return *running;
}

}  // namespace

void remove_running_staged_files() {
    auto& running = running_files();
    std::lock_guard lock(running.mutex);
    for (const auto& file : running.files) ::unlink(file.c_str());
    running.files.clear();
}

bool can_replace(const fs::path& program) {
    return ::access(folder_of(program).c_str(), W_OK | X_OK) == 0;
}

void remove_stale_staged_files(const fs::path& program) {
    // Never waits: while another install creates its file, its sweep or a later one does this.
    const auto folder = lock_folder(folder_of(program), LOCK_EX);
    if (!folder) return;
    for (const auto& name : staged_names(folder->get(), staged_prefix(program)))
        remove_if_stale(folder->get(), name);
}

std::expected<StagedProgram, std::string> StagedProgram::create(
    const fs::path& program, std::chrono::steady_clock::duration patience) {
    remove_stale_staged_files(program);

    const auto pattern = folder_of(program) / (staged_prefix(program) + "XXXXXX");
    std::vector<char> name(pattern.native().begin(), pattern.native().end());
    name.push_back('\0');
    const auto folder = lock_folder_for_creation(folder_of(program), patience);
    if (!folder) return std::unexpected(folder.error());
    // mkostemp makes the file with mode 0600 and O_EXCL under a random name. Known as running
    // as soon as it is there, so that a process that ends now removes it.
    auto& running = running_files();
    std::unique_lock lock(running.mutex);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(failed("creating a temporary file beside the program", errno));
    StagedProgram staged(program, fs::path(name.data()), fd);
    running.files.insert(staged.path_);
    lock.unlock();
    // Held for the life of the install. Only a sweep could hold the new file, and the folder's
    // lock keeps sweeps out; where locks are not supported, no sweep can remove it either.
    if (flock_retrying(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return std::unexpected(failed("locking the temporary file beside the program", errno));
    return staged;
}

StagedProgram::StagedProgram(StagedProgram&& other) noexcept
    : program_(std::move(other.program_)),
      path_(std::move(other.path_)),
      fd_(other.fd_),
      map_(other.map_),
      map_size_(other.map_size_),
      size_(other.size_),
      committed_(other.committed_) {
    other.fd_ = -1;
    other.map_ = nullptr;
    other.committed_ = true;  // nothing left for it to remove
}

StagedProgram::~StagedProgram() {
    unmap();
    // Removed before its lock goes, so no sweep meets it unlocked.
    if (!committed_ && !path_.empty()) {
        auto& running = running_files();
        std::lock_guard lock(running.mutex);
        if (running.files.erase(path_) != 0) ::unlink(path_.c_str());
    }
    if (fd_ >= 0) ::close(fd_);
}

void StagedProgram::unmap() noexcept {
    if (map_) ::munmap(map_, map_size_);
    map_ = nullptr;
    map_size_ = 0;
}

std::expected<void, std::string> StagedProgram::append(std::string_view bytes) {
    unmap();
    while (!bytes.empty()) {
        const auto n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(failed("writing the download", errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        size_ += static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<std::span<const unsigned char>, std::string> StagedProgram::content() {
    if (size_ == 0) return std::span<const unsigned char>{};
    if (!map_) {
        void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (map == MAP_FAILED) return std::unexpected(failed("reading the download back", errno));
        map_ = map;
        map_size_ = size_;
    }
    return std::span<const unsigned char>(static_cast<const unsigned char*>(map_), map_size_);
}

std::expected<void, std::string> StagedProgram::commit() {
    unmap();
    mode_t mode = 0755;
    struct stat old {};
    if (::stat(program_.c_str(), &old) == 0) mode = (old.st_mode & 0777) | S_IRWXU;
    if (::fsync(fd_) != 0) return std::unexpected(failed("flushing the new program file", errno));
    if (::fchmod(fd_, mode) != 0)
        return std::unexpected(failed("making the new program file executable", errno));
    {
        auto& running = running_files();
        std::lock_guard lock(running.mutex);
        // Removed already: the process is ending.
        if (!running.files.contains(path_))
            return std::unexpected(failed("replacing the program file", ENOENT));
        if (::rename(path_.c_str(), program_.c_str()) != 0)
            return std::unexpected(failed("replacing the program file", errno));
        running.files.erase(path_);
    }
    committed_ = true;
    // The rename itself reaches the disk with its folder.
    if (const int dir = ::open(folder_of(program_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace qf::updater
