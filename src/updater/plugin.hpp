#pragma once
// The shell's updater plugin, registered under "updater". It takes its settings (the manifest
// endpoint and the public key) from the embedded application configuration.

#include <memory>

#include "shell/builder.hpp"

namespace qf::updater {

std::shared_ptr<shell::Plugin> make_plugin();

}  // namespace qf::updater
