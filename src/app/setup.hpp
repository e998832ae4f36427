#pragma once
// The start-up hook: reads the configuration, builds the provider, registers the shared states
// and starts the background tasks.

#include <expected>
#include <string>

#include "app/startup_options.hpp"
#include "shell/app_handle.hpp"

namespace qf {

// Runs once on the main thread before any page command is served. Every problem is written as
// one log line and answered with defaults; it always succeeds.
std::expected<void, std::string> setup(shell::AppHandle& app, const StartupOptions& options = {});

}  // namespace qf
