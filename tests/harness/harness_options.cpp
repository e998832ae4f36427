#include "harness_options.hpp"

#include <charconv>
#include <string_view>

#include <fmt/format.h>

namespace qf::harness {
namespace {

std::chrono::milliseconds* pause_named(StartupPauses& pauses, std::string_view name) {
    if (name == "lcu-retry") return &pauses.lcu_retry;
    if (name == "lcu-reconnect") return &pauses.lcu_reconnect;
    if (name == "live-no-game") return &pauses.live_no_game;
    if (name == "live-in-game") return &pauses.live_in_game;
    if (name == "live-dead") return &pauses.live_dead;
    return nullptr;
}

std::expected<void, std::string> set_pause(StartupPauses& pauses, std::string_view spec) {
    const auto eq = spec.find('=');
    if (eq == std::string_view::npos)
        return std::unexpected(fmt::format("--pause {}: expected NAME=MILLISECONDS", spec));
    auto* pause = pause_named(pauses, spec.substr(0, eq));
    if (!pause) return std::unexpected(fmt::format("--pause {}: unknown pause", spec));
    const auto digits = spec.substr(eq + 1);
    unsigned long long ms = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
    if (ec != std::errc{} || end != digits.data() + digits.size() || digits.empty())
        return std::unexpected(fmt::format("--pause {}: not a number of milliseconds", spec));
    *pause = std::chrono::milliseconds(ms);
    return {};
}

}  // namespace

std::expected<HarnessOptions, std::string> parse_harness_options(int argc, char** argv) {
    HarnessOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc) return std::unexpected(fmt::format("{}: value missing", flag));
        const std::string_view value = argv[++i];
        if (flag == "--live-url") {
            options.startup.live_url = value;
        } else if (flag == "--ddragon-url") {
            options.startup.ddragon_url = value;
        } else if (flag == "--pause") {
            if (auto set = set_pause(options.startup.pauses, value); !set)
                return std::unexpected(set.error());
        } else if (flag == "--update-origin") {
            options.update_origin = std::string(value);
        } else if (flag == "--update-pubkey") {
            options.update_pubkey = std::filesystem::path(value);
        } else if (flag == "--program-file") {
            options.program_file = std::filesystem::path(value);
        } else {
            return std::unexpected(fmt::format("unknown flag {}", flag));
        }
    }
    return options;
}

}  // namespace qf::harness
