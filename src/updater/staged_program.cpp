#include "updater/staged_program.hpp"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/os_error.hpp"

namespace qf::updater {
namespace {

std::string failed(std::string_view step, int code) {
    return fmt::format("{}: {}", step, platform::os_error_text(code));
}

std::filesystem::path folder_of(const std::filesystem::path& program) {
    auto folder = program.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

bool can_replace(const std::filesystem::path& program) {
    return ::access(folder_of(program).c_str(), W_OK | X_OK) == 0;
}

std::expected<StagedProgram, std::string> StagedProgram::create(
    const std::filesystem::path& program) {
    const auto pattern =
        folder_of(program) / ("." + program.filename().string() + ".update-XXXXXX");
    std::vector<char> name(pattern.native().begin(), pattern.native().end());
    name.push_back('\0');
    // mkostemp makes the file with mode 0600 and O_EXCL under a random name.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(failed("creating a temporary file beside the program", errno));
    return StagedProgram(program, std::filesystem::path(name.data()), fd);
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
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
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
    if (::rename(path_.c_str(), program_.c_str()) != 0)
        return std::unexpected(failed("replacing the program file", errno));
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
