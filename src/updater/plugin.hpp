#pragma once
// The shell's updater plugin, registered under "updater". Its setup removes what killed
// installs left beside the program file and registers the state `updater` (an Updater) that the
// update commands use; when the shell ends the process, it removes the file of an install that
// is still running.

#include <memory>

#include "shell/builder.hpp"
#include "updater/updater.hpp"

namespace qf::updater {

// The updater of this build: the origin and the public key of the build settings, system roots,
// the program file named by $APPIMAGE when the program runs as such an image, else the running
// executable (both read now, at start), a restart from that file and the browser launcher.
UpdaterSettings product_settings();

std::shared_ptr<shell::Plugin> make_plugin(UpdaterSettings settings);
inline std::shared_ptr<shell::Plugin> make_plugin() { return make_plugin(product_settings()); }

// The file an install replaces: `appimage` when it is set and not empty, else `executable`;
// symbolic links resolved where they can be.
std::filesystem::path program_file_from(const std::optional<std::string>& appimage,
                                        const std::filesystem::path& executable);

}  // namespace qf::updater
