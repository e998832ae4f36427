// The window under test until the program's own entry is wired: the real GTK shell and embedded
// configuration, with a stand-in start-up hook and command handler.
//  - source_label: from a worker thread, emits "lcu:status" and then answers "stub", so the page
//    must see the event before the reply;
//  - open_download: reads its required argument "version" through the shell's reader;
//  - everything else is not taken (the shell's unknown-command text).
// The window probe watches the views as in the program's twin (QUILLFORGE_E2E_PROBE).

#include <cstdio>
#include <cstdlib>

#include <boost/asio/post.hpp>

#include "config/app_context.hpp"
#include "shell/builder.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "test_probe.hpp"

int main() {
    namespace shell = qf::shell;
    shell::Builder builder;
    builder.setup([](shell::AppHandle&) -> std::expected<void, std::string> { return {}; })
        .invoke_handler([](shell::Request& request) {
            if (request.command() == "source_label") {
                auto app = request.app();
                boost::asio::post(app.executor(), [request = std::move(request)] {
                    request.app().emit("lcu:status", std::string(R"({"event":"clientConnected"})"));
                    request.ok(boost::json::string("stub"));
                });
                return true;
            }
            if (request.command() == "open_download") {
                auto version = request.required_string("version");
                if (!version) {
                    request.err(version.error());
                } else {
                    request.ok(nullptr);
                }
                return true;
            }
            return false;
        });
    auto app = shell::gtk::build(std::move(builder), qf::config::build_app_context(),
                                 qf::e2e::TestProbe::from_environment());
    if (!app) {
        std::fprintf(stderr, "quillforge failed to start: %s\n", app.error().c_str());
        return 101;
    }
    app->run();
}
