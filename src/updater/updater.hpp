#pragma once
// The updater: asks the update host's manifest whether a newer version is offered, and
// installs an offer (download, signature check, atomic replacement of the program file, restart).
// The updater plugin registers one as the state `updater`; tests build their own with their
// host, key, program file and restart.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "net/download.hpp"
#include "net/tls_policy.hpp"
#include "platform/os_error.hpp"
#include "shell/app_handle.hpp"
#include "updater/update_error.hpp"

namespace qf::updater {

// The manifest's platform key of this build, and its artefact's file name.
inline constexpr std::string_view platform_key = "linux-x86_64";
inline constexpr std::string_view artefact_template = "quillforge_{}_x86_64.AppImage";

struct UpdateLimits {
    std::chrono::steady_clock::duration manifest_timeout = std::chrono::seconds(30);
    std::chrono::steady_clock::duration connect_timeout = std::chrono::seconds(30);
    // The least progress the download keeps up once connected (fewer than 1 KiB in 30 s, from
    // the request on, fails it), however long it has run: a slow link is served, a trickle, a
    // stall or a run of interim answers is not waited on.
    net::ProgressFloor download_floor;
    std::uint64_t max_download = 512ULL * 1024 * 1024;
    // The longest an install waits for the program folder's lock, which another install's sweep
    // holds for moments.
    std::chrono::steady_clock::duration folder_lock_timeout = std::chrono::seconds(2);
};

// Starts `program` (the installed file) in place of this process. Returns only when it could
// not, with the reason; a test program's stand-in returns success and carries on.
using RestartFunction = std::function<std::expected<void, std::string>(
    const shell::AppHandle& app, const std::filesystem::path& program)>;
// Opens an address in the user's browser.
using OpenUrlFunction = std::function<std::expected<void, platform::OsError>(std::string_view)>;

struct UpdaterSettings {
    // Scheme and host (and port) of the update host; the manifest is "{origin}/latest.json".
    std::string origin;
    // The text of a minisign public key file; empty: updates are not configured.
    std::string public_key;
    net::TlsPolicy tls = net::TlsPolicy::system_roots();
    // The file an install replaces; none: this program cannot install updates.
    std::optional<std::filesystem::path> program_file;
    RestartFunction restart;
    OpenUrlFunction open_url;
    UpdateLimits limits;
    std::string current_version = "0.1.4";
};

struct UpdateOffer {
    std::string version;
    std::optional<std::string> notes;
    std::string url;        // of the artefact
    std::string signature;  // base64 of its minisign signature file
};

class Updater {
public:
    static constexpr std::string_view state_name = "updater";

    explicit Updater(UpdaterSettings settings);

    const UpdaterSettings& settings() const noexcept { return settings_; }

    // Whether an install can replace the program file (it is known and its folder writable).
    bool can_install() const;

    // The offer of a version newer than the running one, or none.
    boost::asio::awaitable<std::expected<std::optional<UpdateOffer>, UpdateError>> check(
        boost::asio::any_io_executor executor) const;

    // Downloads the offer into a temporary file beside the program file, checks its signature
    // against the configured key and only then makes it executable and renames it over the
    // program file. On any failure the program file is left as it was. The file is made, read
    // back and checked on `blocking` (up to the size cap, hashed whole).
    boost::asio::awaitable<std::expected<void, UpdateError>> install(
        boost::asio::any_io_executor executor, boost::asio::any_io_executor blocking,
        const UpdateOffer& offer) const;

    // One install at a time: a claim is held for the whole of install_update.
    class InstallClaim {
    public:
        explicit InstallClaim(std::atomic<bool>& flag) noexcept : flag_(&flag) {}
        InstallClaim(InstallClaim&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
        InstallClaim& operator=(InstallClaim&&) = delete;
        ~InstallClaim() {
            if (flag_) flag_->store(false, std::memory_order_release);
        }

    private:
        std::atomic<bool>* flag_;
    };
    // AlreadyInstalling while another claim is held.
    std::expected<InstallClaim, UpdateError> claim_install();

    // NotConfigured or InvalidKey when the updater cannot check at all.
    std::expected<void, UpdateError> usable() const;

private:
    UpdaterSettings settings_;
    std::atomic<bool> installing_{false};
};

// The artefact's address for `version`: "{origin}/quillforge_{version}_x86_64.AppImage".
std::string download_address(std::string_view origin, std::string_view version);

}  // namespace qf::updater
