#pragma once
// The command line of the test programs (quillforge-harness and the window test twin):
//
//   --live-url URL          the live game's base address
//   --ddragon-url URL       the Data Dragon origin
//   --pause NAME=MS         lcu-retry, lcu-reconnect, live-no-game, live-in-game, live-dead
//   --update-origin URL     the update host (http://127.0.0.1:<port> is allowed here)
//   --update-pubkey FILE    the text of a minisign public key file
//   --program-file PATH     the program file an install replaces
//   --update-timeout NAME=MS  manifest, connect: the updater's deadlines; floor: the time in
//                           which its download must bring its floor of progress (1 KiB)
//   --hang-lookup HOST      the build provider's look-ups of HOST never answer (a dead name
//                           server); other names go to the system's resolver

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app/startup_options.hpp"

namespace qf::harness {

// Deadlines of the updater that a test shortens; unset ones keep the program's values.
struct UpdateDeadlines {
    std::optional<std::chrono::milliseconds> manifest;
    std::optional<std::chrono::milliseconds> connect;
    std::optional<std::chrono::milliseconds> floor;
};

struct HarnessOptions {
    StartupOptions startup;
    std::optional<std::string> update_origin;
    std::optional<std::filesystem::path> update_pubkey;
    std::optional<std::filesystem::path> program_file;
    UpdateDeadlines update_deadlines;
};

// The options of `argv[1..argc)`, or a text naming the flag that is wrong.
std::expected<HarnessOptions, std::string> parse_harness_options(int argc, char** argv);

}  // namespace qf::harness
