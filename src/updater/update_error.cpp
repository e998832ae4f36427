/*
 * Turns an UpdateError into the message text that the update commands send to the page. Each kind
 * has one fixed sentence, and the detail string is spliced in only for the kinds whose sentence
 * has a placeholder.
 */
#include "updater/update_error.hpp"

#include <fmt/format.h>

namespace qf::updater {

std::string describe_update_error(const UpdateError& error) {
    // The detail is read only by kinds with a placeholder, so for NotConfigured, AlreadyInstalling
    // and ProgramUnknown any detail that was set is ignored.
    const auto& d = error.detail;
    switch (error.kind) {
        case UpdateErrorKind::NotConfigured:
            return "updates are not configured in this build";
        case UpdateErrorKind::InvalidKey:
            return fmt::format("the update key of this build is unusable: {}", d);
        case UpdateErrorKind::AlreadyInstalling:
            return "an update is already being installed";
        case UpdateErrorKind::ManifestRequest:
            return fmt::format("could not check for updates: {}", d);
        case UpdateErrorKind::ManifestStatus:
            return fmt::format("could not check for updates: the update host answered {}", d);
        case UpdateErrorKind::ManifestInvalid:
            return fmt::format("the update manifest is not valid: {}", d);
        case UpdateErrorKind::NoPlatformBuild:
            return fmt::format("the update manifest offers no build for {}", d);
        case UpdateErrorKind::DownloadRequest:
            return fmt::format("could not download the update: {}", d);
        case UpdateErrorKind::DownloadStatus:
            return fmt::format("`Download request failed with status: {}`", d);
        case UpdateErrorKind::SignatureInvalid:
            return fmt::format("the update was refused: {}", d);
        case UpdateErrorKind::ProgramUnknown:
            return "this program cannot replace itself: its program file is unknown";
        case UpdateErrorKind::Install:
            return fmt::format("could not install the update: {}", d);
        case UpdateErrorKind::Restart:
            return fmt::format("the update is installed, but the program could not restart: {}", d);
    }
    // Reached only when kind holds a value outside the listed enumerators, such as one cast from
    // an integer; every named kind returns inside the switch.
    return "update error";
}

}  // namespace qf::updater
