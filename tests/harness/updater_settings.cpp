/*
 * Starts from the program's product settings and lays the harness options over them; a key file
 * that cannot be read ends it with a text naming --update-pubkey.
 */
#include "updater_settings.hpp"

#include <fmt/format.h>

#include "platform/file.hpp"

namespace qf::harness {

std::expected<updater::UpdaterSettings, std::string> test_updater_settings(
    const HarnessOptions& options) {
    auto settings = updater::product_settings();
    if (options.update_origin) settings.origin = *options.update_origin;
    // The build's key is dropped first, so only --update-pubkey can supply one.
    settings.public_key.clear();
    if (options.update_pubkey) {
        auto text = platform::read_file(*options.update_pubkey);
        if (!text)
            return std::unexpected(fmt::format("--update-pubkey {}: cannot be read: {}",
                                               options.update_pubkey->string(),
                                               text.error().message()));
        settings.public_key = std::move(*text);
    }
    // Assigned even when unset, which clears any program file the product settings held.
    settings.program_file = options.program_file;
    const auto& d = options.update_deadlines;
    if (d.manifest) settings.limits.manifest_timeout = *d.manifest;
    if (d.connect) settings.limits.connect_timeout = *d.connect;
    if (d.floor) settings.limits.download_floor.window = *d.floor;
    return settings;
}

}  // namespace qf::harness
