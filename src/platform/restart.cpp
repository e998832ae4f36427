/*
 * Keeps one process-wide copy of the startup arguments under a mutex and re-executes a program
 * image with them. Both remember overloads end in the vector form, which replaces the stored copy.
 */
#include "platform/restart.hpp"

#include <cerrno>
#include <mutex>

#include <unistd.h>

namespace qf::platform {

namespace {

std::mutex arguments_mutex;
std::vector<std::string> arguments;

}  // namespace

void remember_arguments(int argc, const char* const* argv) {
    std::vector<std::string> copy;
    // Stops at the first null entry even before argc.
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) copy.emplace_back(argv[i]);
    remember_arguments(std::move(copy));
}

void remember_arguments(std::vector<std::string> args) {
    std::lock_guard lock(arguments_mutex);
    arguments = std::move(args);
}

std::vector<std::string> remembered_arguments() {
    std::lock_guard lock(arguments_mutex);
    return arguments;
}

std::expected<void, OsError> restart() { return restart_from("/proc/self/exe"); }

std::expected<void, OsError> restart_from(const std::filesystem::path& program) {
    auto args = remembered_arguments();
    // With nothing remembered, argv[0] becomes "quillforge" so the new image still receives a
    // program name.
    if (args.empty()) args.emplace_back("quillforge");
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // Reached only when execv failed, with errno holding its reason.
    return std::unexpected(OsError{errno});
}

}  // namespace qf::platform
