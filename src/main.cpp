// Process start: assemble the shell, build the application context on a thread with an 8 MiB
// stack, and hand the main thread to the shell's event loop for good.

#include "app/setup.hpp"
#include "commands/invoke_handler.hpp"
#include "config/app_context.hpp"
#include "platform/log.hpp"
#include "platform/restart.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "updater/plugin.hpp"

namespace {

[[noreturn]] void run() {
    qf::shell::Builder builder;
    builder.plugin(qf::updater::make_plugin())
        .setup([](qf::shell::AppHandle& app) { return qf::setup(app, qf::StartupOptions{}); })
        .invoke_handler(qf::invoke_handler);

    auto app = qf::shell::gtk::build(std::move(builder), qf::config::start_app_context());
    if (!app) qf::platform::exit_fatal("quillforge failed to start: " + app.error());
    app->run();
}

}  // namespace

int main(int argc, char** argv) {
    qf::platform::remember_arguments(argc, argv);
    run();
}
