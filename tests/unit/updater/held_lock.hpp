#pragma once
// An advisory lock (flock) on a file or folder, held as long as the descriptor lives: what an
// install holds on its file, a sweep or a creation on the program's folder, or anyone who can
// read the folder. Another descriptor's lock counts as another process's.

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/fd.hpp"

namespace qf::test {

inline platform::Fd hold(const std::filesystem::path& path, int operation = LOCK_EX) {
    platform::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd.valid() && ::flock(fd.get(), operation) == 0) << path;
    return fd;
}

}  // namespace qf::test
