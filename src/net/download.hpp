#pragma once
// Streaming download of one large GET answer (the updater's artefact): the body goes to a sink
// piece by piece instead of into memory, and the deadlines bound each step and the progress
// rather than the whole transfer, so a slow but steady host is served while a stalled or a
// trickling one is given up.

#include "net/http_client.hpp"
#include "net/http_error.hpp"
#include "net/tls_policy.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::net {

// The least progress a download keeps up, as curl's low-speed limit: an answer that brings fewer
// than `bytes` within `window` of its request going out, or of the last time it had brought
// them, fails with kind Timeout. A floor of 0 bytes is none.
struct ProgressFloor {
    std::uint64_t bytes = 1024;
    std::chrono::steady_clock::duration window = std::chrono::seconds(30);
};

struct DownloadOptions {
    TlsPolicy tls = TlsPolicy::system_roots();
    // Name resolution, connecting and the TLS handshake, for each connection opened.
    std::chrono::steady_clock::duration connect_timeout = std::chrono::seconds(30);
    // The longest wait for the request to go out or for the next bytes of the answer.
    std::chrono::steady_clock::duration idle_timeout = std::chrono::seconds(60);
    ProgressFloor progress_floor;
    // Largest body accepted; a declared or received body beyond it fails with TooLarge.
    std::uint64_t body_limit = 512ULL * 1024 * 1024;
    std::optional<std::string> user_agent;
    // Redirects are followed from https to https only, at most this many.
    unsigned redirect_limit = 5;
};

struct DownloadResult {
    unsigned status = 0;      // of the final answer
    std::uint64_t bytes = 0;  // body bytes handed to the sink (0 for a status outside 2xx)
};

// Takes each piece of the body as it arrives. An error text ends the download, which then fails
// with kind Io and that text as its detail.
using DownloadSink = std::function<std::expected<void, std::string>(std::string_view piece)>;

class Downloader {
public:
    // Builds the TLS configuration; sends nothing.
    static std::expected<std::shared_ptr<Downloader>, HttpError> create(
        boost::asio::any_io_executor executor, DownloadOptions options = {});
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // GET `url` on a fresh connection. An answer with a status in 200..299 has its body handed
    // to `sink`; any other final status is answered without reading its body.
    boost::asio::awaitable<std::expected<DownloadResult, HttpError>> get(
        std::string url, std::vector<HttpHeader> headers, DownloadSink sink);

    struct Impl;

private:
    explicit Downloader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qf::net
