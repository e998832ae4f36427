/*
 * Routes a page command by name: client_status, client_settings and source_label read a registered
 * shared state and answer before returning, open_download is answered by the updater, and the four
 * others are started as coroutines on the application's runtime. When a state is not available,
 * the request gets request.err and no JSON is written.
 */
#include "commands/invoke_handler.hpp"

#include <string_view>

#include "commands/data_dragon.hpp"
#include "commands/fetch_build.hpp"
#include "commands/states.hpp"
#include "json/writer.hpp"
#include "updater/update_commands.hpp"

namespace qf {
namespace {

void client_status(shell::Request& request) {
    const auto latest = request.state<LatestStatus>();
    if (!latest) return void(request.err(latest.error()));
    const auto status = (*latest)->copy();  // the lock is released before writing
    // When no status has been stored yet, the copy is empty and the page receives JSON null.
    if (!status) return void(request.ok_json("null"));
    json::Writer w(128);
    lcu::write_lcu_status(w, *status);
    request.ok_json(std::move(w).take());
}

void client_settings(shell::Request& request) {
    const auto settings = request.state<AppSettings>();
    if (!settings) return void(request.err(settings.error()));
    json::Writer w(128);
    json::Object o(w);
    o.key("configFile").string((*settings)->config_file);
    // Without a configured lockfile the member is still written, as null, so the page always sees
    // both keys.
    if (const auto& lockfile = (*settings)->lockfile)
        o.key("lockfile").string(*lockfile);
    else
        o.key("lockfile").null();
    o.end();
    request.ok_json(std::move(w).take());
}

void source_label(shell::Request& request) {
    const auto service = request.state<BuildService>();
    if (!service) return void(request.err(service.error()));
    json::Writer w;
    w.string((*service)->provider->provider_label());
    request.ok_json(std::move(w).take());
}

void spawn_command(shell::Request& request, boost::asio::awaitable<void> (*body)(shell::Request)) {
    // The app handle is taken first because the next line moves the request into the coroutine.
    // The caller's request must not be used after this call.
    const auto app = request.app();
    app.spawn(body(std::move(request)));
}

}  // namespace

bool invoke_handler(shell::Request& request) {
    // These eight names are the same as the command table in config/app_context.cpp, which the
    // main window's capability admits.
    const std::string_view name = request.command();
    if (name == "client_status") {
        client_status(request);
    } else if (name == "client_settings") {
        client_settings(request);
    } else if (name == "source_label") {
        source_label(request);
    } else if (name == "open_download") {
        updater::open_download(request);
    } else if (name == "check_update") {
        spawn_command(request, updater::check_update);
    } else if (name == "install_update") {
        spawn_command(request, updater::install_update);
    } else if (name == "fetch_build") {
        spawn_command(request, fetch_build);
    } else if (name == "data_dragon") {
        spawn_command(request, data_dragon);
    } else {
        return false;
    }
    return true;
}

}  // namespace qf
