#pragma once
// The new program file while it is being installed: a private temporary file (mode 0600, an
// unpredictable name, created exclusively) in the folder of the program file it will replace,
// so that the final rename is atomic. It becomes executable only when it is committed, after
// its signature has been checked; one that is not committed is removed.
//
// An install that is killed cannot remove its file, so the file carries an advisory lock
// (flock) for as long as its install runs, and `remove_stale_staged_files` removes the files
// that no install holds.

#include <chrono>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qf::updater {

class StagedProgram {
public:
    // Removes the stale files of earlier installs, then creates the temporary file beside
    // `program`, locked. Blocks: it waits for the folder's lock in short pauses, at most
    // `patience`. Error: the step and the system's text, or that the folder stayed locked.
    static std::expected<StagedProgram, std::string> create(
        const std::filesystem::path& program, std::chrono::steady_clock::duration patience);

    StagedProgram(StagedProgram&& other) noexcept;
    StagedProgram& operator=(StagedProgram&&) = delete;
    ~StagedProgram();  // removes the file unless it was committed

    std::expected<void, std::string> append(std::string_view bytes);

    // The whole content written so far, mapped read-only; valid until the next call on this
    // object.
    std::expected<std::span<const unsigned char>, std::string> content();

    // Flushes the file, makes it executable (the old program file's permissions with the
    // owner's read, write and execute bits; 0755 when there is none) and renames it over the
    // program file.
    std::expected<void, std::string> commit();

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    StagedProgram(std::filesystem::path program, std::filesystem::path path, int fd) noexcept
        : program_(std::move(program)), path_(std::move(path)), fd_(fd) {}
    void unmap() noexcept;

    std::filesystem::path program_;
    std::filesystem::path path_;
    int fd_ = -1;  // holds the file's lock
    void* map_ = nullptr;
    std::size_t map_size_ = 0;
    std::size_t size_ = 0;
    bool committed_ = false;
};

// Removes the temporary files that installs of `program` left behind: in its folder, the files
// named as `create` names them (".{program file name}.update-" and six letters or digits) that
// are regular files of this user and that no running install holds, in this process or another.
// Links, folders and every other name are left alone. Does nothing while an install is creating
// its file or where the folder cannot be locked.
void remove_stale_staged_files(const std::filesystem::path& program);

// Removes the files of the installs of this process that are still running, at once: for a
// process that ends now without ending them, which would otherwise leave their files to the
// next start's sweep. Such an install fails at its commit. Any thread.
void remove_running_staged_files();

// Whether the user may replace `program`: its folder must be writable and searchable.
bool can_replace(const std::filesystem::path& program);

}  // namespace qf::updater
