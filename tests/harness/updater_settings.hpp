#pragma once
// The updater of the test programs (quillforge-harness and the window test twin): the program's
// own settings with the test's update host, key, program file and deadlines. Without
// --update-pubkey updates are not configured, whatever key the build holds, so no test reaches
// the real host; without --program-file there is no file to replace (never the test program).

#include <expected>
#include <string>

#include "harness_options.hpp"
#include "updater/plugin.hpp"

namespace qf::harness {

std::expected<updater::UpdaterSettings, std::string> test_updater_settings(
    const HarnessOptions& options);

}  // namespace qf::harness
