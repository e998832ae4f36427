// quillforge-twin: the program as the window tests run it. The same start-up hook, dispatcher,
// updater plugin and GTK shell as quillforge, with the test programs' command line
// (harness_options.hpp) and, with QUILLFORGE_E2E_PROBE=<folder> set, the window probe
// (test_probe.hpp) watching the views, or with QUILLFORGE_E2E_REMOTE=1 the remote control of
// the journey tests (page_remote.hpp).

#include <exception>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/setup.hpp"
#include "commands/invoke_handler.hpp"
#include "config/app_context.hpp"
#include "harness_options.hpp"
#include "page_remote.hpp"
#include "platform/log.hpp"
#include "platform/restart.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "test_probe.hpp"
#include "updater/plugin.hpp"
#include "updater_settings.hpp"

int main(int argc, char** argv) {
    qf::platform::remember_arguments(argc, argv);
    auto options = qf::harness::parse_harness_options(argc, argv);
    if (!options) {
        qf::platform::log_line(fmt::format("twin: {}", options.error()));
        return 2;
    }

    // The test's update host, key and program file; an install restarts the twin as the program
    // restarts itself.
    auto updater = qf::harness::test_updater_settings(*options);
    if (!updater) {
        qf::platform::log_line(fmt::format("twin: {}", updater.error()));
        return 2;
    }

    qf::shell::Builder builder;
    builder.plugin(qf::updater::make_plugin(std::move(*updater)))
        .setup([startup = options->startup](qf::shell::AppHandle& app) {
            return qf::setup(app, startup);
        })
        .invoke_handler(qf::invoke_handler);

    // The journey tests drive the window through the remote control; the window tests probe it.
    std::shared_ptr<qf::shell::gtk::ViewObserver> observer =
        qf::e2e::PageRemote::from_environment();
    if (!observer) observer = qf::e2e::TestProbe::from_environment();
    auto app = qf::shell::gtk::build(std::move(builder), qf::config::start_app_context(),
                                     std::move(observer));
    if (!app) qf::platform::exit_fatal("quillforge failed to start: " + app.error());
    app->run();
}
