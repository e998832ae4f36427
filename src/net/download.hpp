#pragma once
// Streaming download of one large GET answer (the updater's artefact): the body goes to a sink
// piece by piece instead of into memory, and the limits bound the connection and the progress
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

// The least progress a download keeps up, as curl's low-speed limit, and the one rule for
// everything after the connection is open: from the moment its request starts to go out, and
// again from each time it was met, an answer must bring `bytes` (at least one) within `window`,
// or the download fails with kind Timeout ("{authority} sent less than {bytes} in {window}"; for
// a floor of one byte, "{authority} sent nothing for {window}"). Only the final answer counts:
// interim answers (1xx, such as 103 Early Hints) bring nothing toward it, so however many come
// they cannot hold a download open.
struct ProgressFloor {
    std::uint64_t bytes = 1024;
    std::chrono::steady_clock::duration window = std::chrono::seconds(30);
};

struct DownloadOptions {
    TlsPolicy tls = TlsPolicy::system_roots();
    // Name resolution, connecting and the TLS handshake, for each connection opened.
    std::chrono::steady_clock::duration connect_timeout = std::chrono::seconds(30);
    // Sending the request and receiving the answer.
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
