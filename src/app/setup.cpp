#include "app/setup.hpp"

#include <cstddef>
#include <filesystem>
#include <system_error>

#include "app/game_state_loop.hpp"
#include "app/last_lookup.hpp"
#include "app/status_loop.hpp"
#include "build_data/factory/factory.hpp"
#include "build_data/provider_config.hpp"
#include "commands/states.hpp"
#include "ddragon/state.hpp"
#include "json/read_error.hpp"
#include "lcu/watcher.hpp"
#include "live/watcher.hpp"
#include "platform/env.hpp"
#include "platform/file.hpp"
#include "platform/log.hpp"
#include "runtime/channel.hpp"
#include "runtime/watch.hpp"
#include "text/utf8.hpp"

namespace qf {
namespace {

namespace fs = std::filesystem;

// Far above any real configuration; a FIFO, a device or a runaway file must not stall or
// exhaust start-up.
constexpr std::size_t config_size_cap = 1024 * 1024;

std::string display(const fs::path& path) { return text::decode_lossy(path.native()); }

// Steps 2 to 4: the file, then the override; any problem gives the defaults with one line.
ProviderConfig read_configuration(const fs::path& path) {
    auto fail = [&](const ProviderError& error) {
        log("{}: {}; using defaults", display(path), describe_provider_error(error));
        return ProviderConfig{};
    };

    ProviderConfig config;
    if (auto text = platform::read_text_file_bounded(path, config_size_cap)) {
        auto parsed = read_provider_config(*text);
        if (!parsed)
            return fail(ProviderError::config(display(path) + ": " +
                                              json::describe_read_error(parsed.error())));
        config = std::move(*parsed);
    } else if (const auto& error = text.error(); !error.is_not_found()) {
        // A missing file or folder is silent, also a file where a folder of the path should be
        // (ENOTDIR): no folder means no configuration.
        return fail(ProviderError::config(display(path) + ": " + error.message()));
    }

    auto overridden =
        apply_provider_override(std::move(config), platform::env_var("QUILLFORGE_PROVIDER"));
    if (!overridden) return fail(overridden.error());
    return std::move(*overridden);
}

// Step 5: a relative build-file folder is joined with the resource folder when that names an
// existing directory.
void resolve_data_root(const shell::AppHandle& app, RiotConfig& riot) {
    const auto resources = app.resource_dir();
    if (!resources) {
        log("no resource directory ({}); leaving build data paths as configured",
            resources.error());
        return;
    }
    if (riot.data_root.is_absolute()) return;
    auto joined = *resources / riot.data_root;
    std::error_code ec;
    if (fs::is_directory(joined, ec)) riot.data_root = std::move(joined);
}

// Step 6: the configured provider, else the default OP.GG one.
ProviderHandle build_provider(const ProviderConfig& config, const ProviderExecutors& executors,
                              const net::NameLookup& name_lookup) {
    auto provider = make_provider(config.provider, config, executors, name_lookup);
    if (provider) return std::move(*provider);
    log("provider setup failed ({}); using defaults", describe_provider_error(provider.error()));
    auto fallback = make_provider(ProviderKind::opgg, ProviderConfig{}, executors, name_lookup);
    if (!fallback) {
        platform::exit_fatal("the default provider is always constructible: " +
                             diagnostic_form(fallback.error()));
    }
    return std::move(*fallback);
}

}  // namespace

std::expected<void, std::string> setup(shell::AppHandle& app, const StartupOptions& options) {
    // 1. The configuration path; the bare file name when the folder is unknown.
    const auto config_dir = app.config_dir();
    const fs::path config_path =
        config_dir ? *config_dir / "providers.json" : fs::path("providers.json");

    auto config = read_configuration(config_path);
    resolve_data_root(app, config.riot);
    auto provider = build_provider(
        config, {.io = app.executor(), .blocking = app.blocking_executor()}, options.name_lookup);

    // 7. The shared states.
    auto service = std::make_shared<BuildService>(BuildService{std::move(provider)});
    app.manage(service);
    // Nothing is fetched now: the first data_dragon call loads the catalogue.
    auto ddragon_state = ddragon::DdragonState::create(app.executor(), options.ddragon_url);
    if (!ddragon_state) {
        platform::exit_fatal("the Data Dragon HTTP client could not be built: " +
                             net::describe(ddragon_state.error()));
    }
    app.manage(std::move(*ddragon_state));
    app.manage(AppSettings{
        .config_file = display(config_path),
        .lockfile = config.lockfile ? std::optional(display(*config.lockfile)) : std::nullopt,
    });
    auto latest = std::make_shared<LatestStatus>();
    app.manage(latest);

    // 8. The League client watcher; its queue is read by the champion-select loop.
    auto [lcu_sender, lcu_receiver] =
        runtime::make_channel<lcu::LcuStatus>(lcu::lcu_events_capacity);
    app.spawn(lcu::run_lcu_watcher({
        .lockfile_path = config.lockfile,
        .retry_pause = options.pauses.lcu_retry,
        .reconnect_pause = options.pauses.lcu_reconnect,
        .events = std::move(lcu_sender),
    }));

    // 9. What the loops share with the live game watcher and with each other.
    auto [present_sender, present_receiver] = runtime::make_watch(false);
    auto last_lookup = std::make_shared<LastLookup>();
    auto [snapshot_sender, snapshot_receiver] = live::make_live_snapshots();

    // 10. The live game watcher, polling only while the League client is present.
    app.spawn(live::run_live_watcher({
        .base_url = options.live_url,
        .no_game_pause = options.pauses.live_no_game,
        .in_game_pause = options.pauses.live_in_game,
        .dead_pause = options.pauses.live_dead,
        .presence = std::move(present_receiver),
        .snapshots = std::move(snapshot_sender),
    }));

    // 11. The game-state loop.
    app.spawn(run_game_state_loop({
        .app = app,
        .snapshots = std::move(snapshot_receiver),
        .last_lookup = last_lookup,
        .service = service,
    }));

    // 12. The champion-select loop.
    app.spawn(run_status_loop({
        .app = app,
        .events = std::move(lcu_receiver),
        .latest = std::move(latest),
        .client_present = std::move(present_sender),
        .last_lookup = last_lookup,
        .service = service,
    }));
    return {};
}

}  // namespace qf
