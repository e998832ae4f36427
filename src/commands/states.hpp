#pragma once
// The shared states that the start-up hook registers and the commands read.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "build_data/provider.hpp"
#include "lcu/status.hpp"

namespace qf {

// `service`: the active build data provider.
struct BuildService {
    static constexpr std::string_view state_name = "service";
    ProviderHandle provider;
};

// `settings`: what the Live screen shows when the client is offline.
struct AppSettings {
    static constexpr std::string_view state_name = "settings";
    std::string config_file;              // display text of the configuration path
    std::optional<std::string> lockfile;  // display text of the configured lockfile
};

// `latest`: the newest League client status, written by the champion-select loop. An ordinary
// lock, held only while one status is copied in or out.
class LatestStatus {
public:
    static constexpr std::string_view state_name = "latest";

    void store(const lcu::LcuStatus& status) {
        std::lock_guard lock(mutex_);
        status_ = lcu::clone_lcu_status(status);
    }
    std::optional<lcu::LcuStatus> copy() const {
        std::lock_guard lock(mutex_);
        if (!status_) return std::nullopt;
        return lcu::clone_lcu_status(*status_);
    }

private:
    mutable std::mutex mutex_;
    std::optional<lcu::LcuStatus> status_;
};

}  // namespace qf
