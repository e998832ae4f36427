/*
 * Implements the updater's two operations. check fetches "{origin}/latest.json", reads it for this
 * build's platform key, and returns an offer only when the offered version ranks above the running
 * one. install decodes the offer's signature, stages a StagedProgram on the blocking executor,
 * streams the download into it, and then verifies and commits it on that same executor.
 * claim_install uses the installing_ flag so that only one install runs at a time. Every failure
 * is returned as an UpdateError whose kind names the step that failed.
 */
#include "updater/updater.hpp"

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "json/quoted.hpp"
#include "json/read_error.hpp"
#include "net/download.hpp"
#include "net/http_client.hpp"
#include "net/status.hpp"
#include "runtime/runtime.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/staged_program.hpp"
#include "updater/version.hpp"

namespace qf::updater {
namespace {

namespace asio = boost::asio;

// The manifest response body is capped at 1,048,576 bytes; the artefact has its own cap in
// UpdateLimits::max_download.
constexpr std::size_t manifest_limit = 1024 * 1024;

UpdateError error(UpdateErrorKind kind, std::string detail = {}) {
    return UpdateError{kind, std::move(detail)};
}

// The product's host is https only; a test host on plain http may name plain http addresses.
bool acceptable_download_url(std::string_view url, std::string_view origin) {
    if (url.starts_with("https://")) return true;
    return origin.starts_with("http://") && url.starts_with("http://");
}

// Nothing is made executable before the signature holds.
asio::awaitable<std::expected<void, UpdateError>> verify_and_commit(const PublicKey& key,
                                                                    const Signature& signature,
                                                                    StagedProgram& staged) {
    // The staged file's content is read back and verified whole; a failure to read it is reported
    // as Install, not as a signature fault.
    auto content = staged.content();
    if (!content) co_return std::unexpected(error(UpdateErrorKind::Install, content.error()));
    if (auto verified = verify(key, signature, *content); !verified)
        co_return std::unexpected(
            error(UpdateErrorKind::SignatureInvalid, describe_minisign_error(verified.error())));
    // commit runs only after verify has succeeded, so every earlier return leaves the staged file
    // uncommitted.
    if (auto committed = staged.commit(); !committed)
        co_return std::unexpected(error(UpdateErrorKind::Install, committed.error()));
    co_return std::expected<void, UpdateError>{};
}

}  // namespace

std::string download_address(std::string_view origin, std::string_view version) {
    return fmt::format("{}/{}", origin, fmt::format(fmt::runtime(artefact_template), version));
}

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

std::expected<void, UpdateError> Updater::usable() const {
    // The emptiness test comes before parsing, so an empty key reports NotConfigured rather than
    // InvalidKey.
    if (settings_.public_key.empty()) return std::unexpected(error(UpdateErrorKind::NotConfigured));
    if (auto key = parse_public_key(settings_.public_key); !key)
        return std::unexpected(
            error(UpdateErrorKind::InvalidKey, describe_minisign_error(key.error())));
    return {};
}

bool Updater::can_install() const {
    // When no program file is set the result is false and can_replace is not consulted.
    return settings_.program_file && can_replace(*settings_.program_file);
}

std::expected<Updater::InstallClaim, UpdateError> Updater::claim_install() {
    // exchange sets the flag and returns its old value in one atomic step. Of two callers at the
    // same moment, only one sees false and gets the claim. The claim's destructor stores false
    // again.
    if (installing_.exchange(true, std::memory_order_acq_rel))
        return std::unexpected(error(UpdateErrorKind::AlreadyInstalling));
    return InstallClaim(installing_);
}

asio::awaitable<std::expected<std::optional<UpdateOffer>, UpdateError>> Updater::check(
    asio::any_io_executor executor) const {
    if (auto ok = usable(); !ok) co_return std::unexpected(ok.error());

    // A new client is created for every check and is not kept between calls.
    auto client = net::HttpClient::create(
        executor, net::HttpClientOptions{.tls = settings_.tls,
                                         .timeout = settings_.limits.manifest_timeout,
                                         .user_agent = std::string(net::quillforge_user_agent),
                                         .body_limit = manifest_limit,
                                         .max_idle_connections = 0});
    if (!client)
        co_return std::unexpected(
            error(UpdateErrorKind::ManifestRequest, net::describe(client.error())));
    net::HttpRequest request;
    request.url = settings_.origin + "/latest.json";
    request.headers.push_back({"Accept", "application/json"});
    auto answer = co_await (*client)->request(std::move(request));
    if (!answer)
        co_return std::unexpected(
            error(UpdateErrorKind::ManifestRequest, net::describe(answer.error())));
    if (!net::is_success_status(answer->status))
        co_return std::unexpected(
            error(UpdateErrorKind::ManifestStatus, net::status_text(answer->status)));

    // read_manifest is given platform_key, so manifest->build holds this platform's entry or
    // nothing.
    auto manifest = read_manifest(answer->body, platform_key);
    if (!manifest)
        co_return std::unexpected(
            error(UpdateErrorKind::ManifestInvalid, json::describe_read_error(manifest.error())));
    const auto offered = parse_version(manifest->version);
    if (!offered)
        co_return std::unexpected(error(UpdateErrorKind::ManifestInvalid,
                                        fmt::format("the version {} is not a semantic version",
                                                    json::quoted(manifest->version))));
    const auto running = parse_version(settings_.current_version);
    // An offer equal to or older than the running version gives nullopt, meaning "nothing newer"
    // rather than an error. For example, running "0.1.4" with offered "0.1.4" gives nullopt, and
    // offered "0.2.0-rc.1" ranks above it. If current_version does not parse, the comparison is
    // skipped and any valid offered version counts as newer.
    if (running && compare_versions(*offered, *running) <= 0) co_return std::nullopt;

    // This comes after the version comparison, so a manifest without this platform still answers
    // "nothing newer" when its version is not newer.
    if (!manifest->build)
        co_return std::unexpected(
            error(UpdateErrorKind::NoPlatformBuild, std::string(platform_key)));
    // The download address is checked when the offer is built, before any UpdateOffer is returned.
    if (!acceptable_download_url(manifest->build->url, settings_.origin))
        co_return std::unexpected(error(UpdateErrorKind::ManifestInvalid,
                                        "the download address is not an https address"));
    co_return UpdateOffer{.version = std::move(manifest->version),
                          .notes = std::move(manifest->notes),
                          .url = std::move(manifest->build->url),
                          .signature = std::move(manifest->build->signature)};
}

asio::awaitable<std::expected<void, UpdateError>> Updater::install(asio::any_io_executor executor,
                                                                   asio::any_io_executor blocking,
                                                                   const UpdateOffer& offer) const {
    // The key is parsed again here. When parsing fails, usable() supplies the matching
    // NotConfigured or InvalidKey error.
    auto key = parse_public_key(settings_.public_key);
    if (!key) co_return std::unexpected(usable().error());
    if (!settings_.program_file) co_return std::unexpected(error(UpdateErrorKind::ProgramUnknown));

    // A signature that cannot be read fails before anything is downloaded.
    const auto signature_text = decode_base64(offer.signature);
    // The signature is decoded and parsed before staging and downloading, so a malformed signature
    // costs neither a file nor a request.
    if (!signature_text)
        co_return std::unexpected(
            error(UpdateErrorKind::SignatureInvalid,
                  describe_minisign_error({MinisignErrorKind::MalformedSignature, "not base64"})));
    const auto signature = parse_signature(*signature_text);
    if (!signature)
        co_return std::unexpected(
            error(UpdateErrorKind::SignatureInvalid, describe_minisign_error(signature.error())));

    // Its folder's lock may take a moment.
    auto create = [program = *settings_.program_file,
                   patience = settings_.limits.folder_lock_timeout] {
        return StagedProgram::create(program, patience);
    };
    // StagedProgram::create runs on `blocking`, so waiting up to folder_lock_timeout for the
    // folder's lock does not occupy `executor`.
    auto staged = co_await runtime::run_blocking(blocking, create);
    if (!staged) co_return std::unexpected(error(UpdateErrorKind::Install, staged.error()));

    auto downloader = net::Downloader::create(
        executor, net::DownloadOptions{.tls = settings_.tls,
                                       .connect_timeout = settings_.limits.connect_timeout,
                                       .progress_floor = settings_.limits.download_floor,
                                       .body_limit = settings_.limits.max_download,
                                       .user_agent = std::string(net::quillforge_user_agent)});
    if (!downloader)
        co_return std::unexpected(
            error(UpdateErrorKind::DownloadRequest, net::describe(downloader.error())));
    // write_failure records the first refused append. It is tested before `downloaded`, so a
    // failed write is reported as Install with its own text rather than as whatever error the
    // download returns.
    std::optional<std::string> write_failure;
    // The sink captures staged and write_failure by reference; both live in this coroutine frame
    // for as long as the awaited get runs.
    net::DownloadSink sink = [&staged, &write_failure](std::string_view piece) {
        auto written = staged->append(piece);
        if (!written) write_failure = written.error();
        return written;
    };
    std::vector<net::HttpHeader> headers{{"Accept", "application/octet-stream"}};
    auto downloaded = co_await (*downloader)->get(offer.url, std::move(headers), std::move(sink));
    if (write_failure) co_return std::unexpected(error(UpdateErrorKind::Install, *write_failure));
    if (!downloaded)
        co_return std::unexpected(
            error(UpdateErrorKind::DownloadRequest, net::describe(downloaded.error())));
    // The status is checked only after the body has been streamed into the staged file; an error
    // status still fails before verification and commit.
    if (!net::is_success_status(downloaded->status))
        co_return std::unexpected(
            error(UpdateErrorKind::DownloadStatus, net::status_text(downloaded->status)));

    // Verification and commit are spawned on `blocking` and awaited here, so key, signature and
    // staged, which are passed by reference, stay alive until the spawned work finishes.
    co_return co_await asio::co_spawn(blocking, verify_and_commit(*key, *signature, *staged),
                                      asio::use_awaitable);
}

}  // namespace qf::updater
