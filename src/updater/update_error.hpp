#pragma once
// Failures of the updater. The update commands answer the page with their message text.

#include <string>

namespace qf::updater {

enum class UpdateErrorKind {
    NotConfigured,      // the build has no public key
    InvalidKey,         // detail: why the configured key is unusable
    AlreadyInstalling,  // another install_update is running
    ManifestRequest,    // detail: the HTTP failure
    ManifestStatus,     // detail: "404 Not Found"
    ManifestInvalid,    // detail: what is wrong with the document
    NoPlatformBuild,    // detail: the platform key
    DownloadRequest,    // detail: the HTTP failure
    DownloadStatus,     // detail: "404 Not Found"
    SignatureInvalid,   // detail: the minisign failure
    ProgramUnknown,     // no program file to replace
    Install,            // detail: the step and the system's error text
    Restart,            // detail: the system's error text (the update is in place)
};

struct UpdateError {
    UpdateErrorKind kind;
    std::string detail;
};

std::string describe_update_error(const UpdateError& error);

}  // namespace qf::updater
