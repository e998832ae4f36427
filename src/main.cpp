// Process start: assemble the shell, build the application context on a thread with an 8 MiB
// stack, and hand the main thread to the shell's event loop for good.

#include <cstdlib>
#include <exception>

#include "app/setup.hpp"
#include "commands/invoke_handler.hpp"
#include "config/app_context.hpp"
#include "platform/log.hpp"
#include "platform/restart.hpp"
#include "platform/thread.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "updater/plugin.hpp"

namespace {

// A fatal stop: the message on stderr (no prefix: these are the program's last words) and
// status 101. Static destructors do not run: worker threads may still hold shared state.
[[noreturn]] void fatal(const std::string& message) {
    qf::platform::log_raw_line(message);
    std::_Exit(101);
}

[[noreturn]] void run() {
    qf::shell::Builder builder;
    builder.plugin(qf::updater::make_plugin())
        .setup([](qf::shell::AppHandle& app) { return qf::setup(app, qf::StartupOptions{}); })
        .invoke_handler(qf::invoke_handler);

    std::optional<qf::config::AppContext> context;
    try {
        auto built = qf::platform::run_on_thread(qf::platform::big_stack_size,
                                                 [] { return qf::config::build_app_context(); });
        if (!built) fatal("unable to create thread with 8MiB stack: " + built.error().message());
        context = std::move(*built);
    } catch (const std::exception& e) {
        fatal(std::string("creating the generated application context failed: ") + e.what());
    }

    auto app = qf::shell::gtk::build(std::move(builder), std::move(*context));
    if (!app) fatal("quillforge failed to start: " + app.error());
    app->run();
}

}  // namespace

int main(int argc, char** argv) {
    qf::platform::remember_arguments(argc, argv);
    run();
}
