#pragma once
// Restarting the program: re-executes /proc/self/exe with the arguments it was started with
// and the current environment.
//
//   int main(int argc, char** argv) { qf::platform::remember_arguments(argc, argv); ... }

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os_error.hpp"

namespace qf::platform {

// Keeps a copy of argv (argv[0] included) for `restart`. Call once at start.
void remember_arguments(int argc, const char* const* argv);
void remember_arguments(std::vector<std::string> arguments);
std::vector<std::string> remembered_arguments();

// Replaces the process image; returns only when exec failed.
std::expected<void, OsError> restart();

// The same with `program` in place of /proc/self/exe: after an update has replaced the program
// file, /proc/self/exe still names the old (deleted) image.
std::expected<void, OsError> restart_from(const std::filesystem::path& program);

}  // namespace qf::platform
