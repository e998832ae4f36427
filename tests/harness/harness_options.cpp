/*
 * Turns the test programs' command line into HarnessOptions. Each flag takes exactly one following
 * value, and the first flag that is unknown, has no value or holds a bad value ends parsing with a
 * text naming it. The two NAME=MILLISECONDS flags share one parser. Each hands it a lookup from a
 * name to the field it fills: --pause writes startup pause durations and --update-timeout writes
 * optional updater deadlines. --hang-lookup swaps in a name lookup that blocks forever for one
 * host.
 */
#include "harness_options.hpp"

#include <charconv>
#include <string_view>
#include <thread>

#include <fmt/format.h>

namespace qf::harness {
namespace {

// Null for any other name, which set_named_duration reports as an unknown name.
std::chrono::milliseconds* pause_named(StartupPauses& pauses, std::string_view name) {
    if (name == "lcu-retry") return &pauses.lcu_retry;
    if (name == "lcu-reconnect") return &pauses.lcu_reconnect;
    if (name == "live-no-game") return &pauses.live_no_game;
    if (name == "live-in-game") return &pauses.live_in_game;
    if (name == "live-dead") return &pauses.live_dead;
    return nullptr;
}

std::optional<std::chrono::milliseconds>* deadline_named(UpdateDeadlines& deadlines,
                                                         std::string_view name) {
    if (name == "manifest") return &deadlines.manifest;
    if (name == "connect") return &deadlines.connect;
    if (name == "floor") return &deadlines.floor;
    return nullptr;
}

// NAME=MILLISECONDS: the duration, stored through the slot `slot_named` finds for NAME.
template <class Slot>
std::expected<void, std::string> set_named_duration(std::string_view flag, std::string_view spec,
                                                    Slot slot_named) {
    // Splits at the first '=': "live-dead=b=5" gives the name "live-dead" and the digits "b=5",
    // which then fail as a number.
    const auto eq = spec.find('=');
    if (eq == std::string_view::npos)
        return std::unexpected(fmt::format("{} {}: expected NAME=MILLISECONDS", flag, spec));
    auto* slot = slot_named(spec.substr(0, eq));
    if (!slot) return std::unexpected(fmt::format("{} {}: unknown name", flag, spec));
    const auto digits = spec.substr(eq + 1);
    unsigned long long ms = 0;
    // from_chars takes no sign, spaces or unit and must consume every character: "250" gives 250
    // ms, while "250ms", "+5" and "-1" are refused, as is a value too large for unsigned long
    // long.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
    if (ec != std::errc{} || end != digits.data() + digits.size() || digits.empty())
        return std::unexpected(fmt::format("{} {}: not a number of milliseconds", flag, spec));
    *slot = std::chrono::milliseconds(ms);
    return {};
}

// A name server that never answers for `host`.
net::NameLookup hanging_lookup(std::string host) {
    return [host = std::move(host)](const std::string& name,
                                    const std::string& port) -> net::NameLookupResult {
        // Other names go to the system resolver; for `host` the call sleeps an hour at a time and
        // never returns.
        if (name != host) return net::system_name_lookup(name, port);
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    };
}

}  // namespace

std::expected<HarnessOptions, std::string> parse_harness_options(int argc, char** argv) {
    HarnessOptions options;
    // A flag given twice keeps its last value, so --pause and --update-timeout may be repeated for
    // different names.
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        // A flag in last place is an error even when known; `++i` then steps over the value, so
        // the loop lands on the next flag.
        if (i + 1 >= argc) return std::unexpected(fmt::format("{}: value missing", flag));
        const std::string_view value = argv[++i];
        if (flag == "--live-url") {
            options.startup.live_url = value;
        } else if (flag == "--ddragon-url") {
            options.startup.ddragon_url = value;
        } else if (flag == "--pause") {
            auto set = set_named_duration(flag, value, [&](std::string_view name) {
                return pause_named(options.startup.pauses, name);
            });
            if (!set) return std::unexpected(set.error());
        } else if (flag == "--update-origin") {
            options.update_origin = std::string(value);
        } else if (flag == "--update-pubkey") {
            options.update_pubkey = std::filesystem::path(value);
        } else if (flag == "--program-file") {
            options.program_file = std::filesystem::path(value);
        } else if (flag == "--update-timeout") {
            auto set = set_named_duration(flag, value, [&](std::string_view name) {
                return deadline_named(options.update_deadlines, name);
            });
            if (!set) return std::unexpected(set.error());
        } else if (flag == "--hang-lookup") {
            options.startup.name_lookup = hanging_lookup(std::string(value));
        } else {
            return std::unexpected(fmt::format("unknown flag {}", flag));
        }
    }
    return options;
}

}  // namespace qf::harness
