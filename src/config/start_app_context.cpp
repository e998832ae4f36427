/*
 * Builds the application context on a big-stack thread. Either failure, the thread not starting or
 * the build throwing a std::exception, becomes a fatal exit with its own prefix.
 */
#include <exception>
#include <string>

#include "config/app_context.hpp"
#include "platform/log.hpp"
#include "platform/thread.hpp"

namespace qf::config {

AppContext start_app_context() {
    try {
        auto built =
            platform::run_on_thread(platform::big_stack_size, [] { return build_app_context(); });
        if (!built)
            platform::exit_fatal("unable to create thread with 8MiB stack: " +
                                 built.error().message());
        // This is reached only when the thread ran, since the fatal exit above ends the process.
        return std::move(*built);
    } catch (const std::exception& e) {
        platform::exit_fatal(std::string("creating the generated application context failed: ") +
                             e.what());
    }
}

}  // namespace qf::config
