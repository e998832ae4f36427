#include "updater/plugin.hpp"

#include <cstdio>
#include <system_error>

#include "config/build_settings.hpp"
#include "platform/env.hpp"
#include "platform/folders.hpp"
#include "platform/open_url.hpp"
#include "platform/restart.hpp"
#include "updater/minisign.hpp"
#include "updater/staged_program.hpp"

namespace qf::updater {
namespace {

class UpdaterPlugin final : public shell::Plugin {
public:
    explicit UpdaterPlugin(UpdaterSettings settings) : settings_(std::move(settings)) {}
    std::string_view name() const override { return "updater"; }
    void setup(shell::AppHandle& app) override {
        // An install that was killed left its temporary file; nothing else would remove it.
        if (const auto& program = settings_.program_file; program && can_replace(*program))
            remove_stale_staged_files(*program);
        app.manage(std::make_shared<Updater>(std::move(settings_)));
    }
    // The process ends without ending a download that runs: its file goes now, not at the next
    // start.
    void exit() override { remove_running_staged_files(); }

private:
    UpdaterSettings settings_;
};

std::expected<void, std::string> restart_into(const shell::AppHandle&,
                                              const std::filesystem::path& program) {
    std::fflush(nullptr);
    auto failed = platform::restart_from(program);
    return std::unexpected(failed.error().message());
}

}  // namespace

std::filesystem::path program_file_from(const std::optional<std::string>& appimage,
                                        const std::filesystem::path& executable) {
    std::filesystem::path file =
        appimage && !appimage->empty() ? std::filesystem::path(*appimage) : executable;
    std::error_code ec;
    auto resolved = std::filesystem::canonical(file, ec);
    return ec ? file : resolved;
}

UpdaterSettings product_settings() {
    UpdaterSettings settings;
    settings.origin = std::string(config::build::update_origin);
    // The build setting is the base64 text of the key file; a setting that is not base64 stays
    // as it is and is reported as an unusable key.
    if (!config::build::update_pubkey.empty()) {
        auto text = decode_base64(config::build::update_pubkey);
        settings.public_key = text ? *text : std::string(config::build::update_pubkey);
    }
    const auto executable = platform::executable_path();
    const auto appimage = platform::env_var_os("APPIMAGE");
    if (executable || (appimage && !appimage->empty()))
        settings.program_file =
            program_file_from(appimage ? std::optional<std::string>(*appimage) : std::nullopt,
                              executable.value_or(std::filesystem::path()));
    settings.restart = restart_into;
    settings.open_url = [](std::string_view url) { return platform::open_url(url); };
    settings.current_version = std::string(config::build::version);
    return settings;
}

std::shared_ptr<shell::Plugin> make_plugin(UpdaterSettings settings) {
    return std::make_shared<UpdaterPlugin>(std::move(settings));
}

}  // namespace qf::updater
