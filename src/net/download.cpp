/*
 * Downloads a URL over HTTP/1.1 into a caller's sink and follows redirects. get spawns run on a
 * fresh strand. run checks the headers and URL, then for each hop builds a new Connection and
 * calls hop. hop opens that connection under the connect timeout and hands its stream to exchange.
 * exchange sends a GET, reads the head while skipping interim answers, and streams the body to the
 * sink in fixed pieces. Each of its steps is bounded by a progress floor whose deadline moves
 * forward whenever enough bytes arrive. A redirect's Location goes back to run, which asks
 * follow_redirect for the next target.
 */
#include "net/download.hpp"

#include "net/bounded.hpp"
#include "net/connection.hpp"
#include "net/header_check.hpp"
#include "net/redirect.hpp"
#include "net/status.hpp"
#include "net/tls_context.hpp"
#include "net/url_target.hpp"
#include "text/byte_size.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/url.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace qf::net {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// Largest head the parser accepts. A larger one fails the read with a Beast HTTP error, which is
// reported as a Protocol failure.
constexpr std::uint32_t header_limit = 64 * 1024;
// Size of the single body buffer. Each read stores at most this much, so the sink gets pieces of
// at most 64 KiB.
constexpr std::size_t piece_size = 64 * 1024;

using Request = http::request<http::empty_body>;
using Parser = http::response_parser<http::buffer_body>;

HttpError failure(HttpErrorKind kind, std::string detail, std::optional<unsigned> status = {}) {
    return HttpError{kind, std::move(detail), status};
}

// The steps below run against a deadline through detail::run_bounded, which takes an
// awaitable<void>; each reports through the out-parameter it is given.
asio::awaitable<void> open_step(detail::Connection& conn, const detail::UrlTarget& target,
                                std::expected<void, HttpError>& out) {
    // Download connections set TCP_NODELAY, and every download uses the system resolver.
    out = co_await detail::open_connection(conn, *detail::NameResolver::system(), target, true);
}

template <class Stream>
asio::awaitable<void> write_step(Stream& stream, const Request& request, error_code& ec) {
    co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, ec));
}

template <class Stream>
asio::awaitable<void> read_head_step(Stream& stream, detail::Connection& conn, Parser& parser,
                                     error_code& ec, std::size_t& bytes) {
    bytes = co_await http::async_read_header(stream, conn.buffer, parser,
                                             asio::redirect_error(asio::use_awaitable, ec));
}

template <class Stream>
asio::awaitable<void> read_some_step(Stream& stream, detail::Connection& conn, Parser& parser,
                                     error_code& ec) {
    co_await http::async_read_some(stream, conn.buffer, parser,
                                   asio::redirect_error(asio::use_awaitable, ec));
}

// What an answer has brought toward its progress floor since the floor was last met, and when
// that was (at first, when the request started to go out).
class FloorCount {
public:
    // A floor of 0 bytes is raised to 1, so each window still needs at least one byte.
    FloorCount(const ProgressFloor& floor, Clock::time_point since)
        : bytes_(std::max<std::uint64_t>(floor.bytes, 1)), window_(floor.window), since_(since) {}

    // Worked example with a floor of 1000 bytes in 10 s. add(600) leaves the deadline where it
    // was. add(500) brings the count to 1100, which meets the floor, resets the count to 0 (the
    // extra 100 is not carried over) and moves the deadline to now plus 10 s.
    void add(std::uint64_t bytes) {
        brought_ += bytes;
        if (brought_ < bytes_) return;
        brought_ = 0;
        since_ = Clock::now();
    }
    // When the download fails unless the floor is met before.
    Clock::time_point deadline() const { return since_ + window_; }

    // With a floor of one byte, the text says nothing arrived at all.
    std::string shortfall(std::string_view authority) const {
        if (bytes_ == 1)
            return fmt::format("{} sent nothing for {}", authority,
                               detail::format_duration(window_));
        return fmt::format("{} sent less than {} in {}", authority, text::format_size(bytes_),
                           detail::format_duration(window_));
    }

private:
    std::uint64_t bytes_;
    Clock::duration window_;
    Clock::time_point since_;
    std::uint64_t brought_ = 0;
};

// What one request on one connection came to: a result, or a redirect to follow.
struct Hop {
    // Remains a Cancelled error with empty text unless a step stores a result.
    std::expected<DownloadResult, HttpError> result =
        std::unexpected(HttpError{HttpErrorKind::Cancelled, "", std::nullopt});
    std::optional<std::string> location;  // set for a redirect with a Location field
};

}  // namespace

struct Downloader::Impl {
    asio::any_io_executor executor;
    DownloadOptions options;
    std::shared_ptr<detail::TlsContext> tls;

    asio::awaitable<std::expected<DownloadResult, HttpError>> run(detail::Strand strand,
                                                                  std::string url,
                                                                  std::vector<HttpHeader> headers,
                                                                  DownloadSink sink);
    asio::awaitable<void> hop(detail::Connection& conn, const detail::UrlTarget& target,
                              const std::vector<HttpHeader>& headers, const DownloadSink& sink,
                              Hop& out);
    template <class Stream>
    asio::awaitable<void> exchange(Stream& stream, detail::Connection& conn,
                                   const detail::UrlTarget& target,
                                   const std::vector<HttpHeader>& headers, const DownloadSink& sink,
                                   Hop& out);

    // The text names the configured limit, not the amount received.
    HttpError too_large(const detail::UrlTarget& target, unsigned status) const {
        return failure(HttpErrorKind::TooLarge,
                       fmt::format("the download from {} is larger than the limit of {}",
                                   target.authority, text::format_size(options.body_limit)),
                       status);
    }

    // Runs one step of an open connection until the floor's deadline; a step that ran out of
    // time or was cancelled closes the connection and answers the error to report.
    template <class Step>
    asio::awaitable<std::optional<HttpError>> bounded(detail::Connection& conn,
                                                      const detail::UrlTarget& target, Step step,
                                                      const FloorCount& floor,
                                                      std::optional<unsigned> status) {
        // The deadline is read once, when the step starts. So a step's window counts from when the
        // floor was last met, and bytes the step itself brings only move the next step's deadline.
        // On a timeout or cancellation the connection is closed, so the step ends with an error,
        // and run_bounded still waits for it.
        const auto ending = co_await detail::run_bounded(floor.deadline(), std::move(step),
                                                         [&conn] { conn.close(); });
        if (ending == detail::Ending::TimedOut)
            co_return failure(HttpErrorKind::Timeout, floor.shortfall(target.authority), status);
        if (ending == detail::Ending::Cancelled) {
            co_return failure(HttpErrorKind::Cancelled,
                              fmt::format("the download from {} was cancelled", target.authority),
                              status);
        }
        co_return std::nullopt;
    }
};

template <class Stream>
asio::awaitable<void> Downloader::Impl::exchange(Stream& stream, detail::Connection& conn,
                                                 const detail::UrlTarget& target,
                                                 const std::vector<HttpHeader>& headers,
                                                 const DownloadSink& sink, Hop& out) {
    // An HTTP/1.1 GET sent with Connection: close. Each connection carries one request, and hop
    // closes it afterwards.
    Request request{http::verb::get, target.target, 11};
    request.set(http::field::host, target.host_header);
    if (options.user_agent) request.set(http::field::user_agent, *options.user_agent);
    // insert rather than set, so repeated header names are all sent.
    for (const auto& h : headers) request.insert(h.name, h.value);
    request.keep_alive(false);

    // The first window starts as the request begins to go out, so a slow write counts against it
    // too.
    FloorCount floor(options.progress_floor, Clock::now());
    error_code ec;
    if (auto stop = co_await bounded(conn, target, write_step(stream, request, ec), floor, {})) {
        out.result = std::unexpected(std::move(*stop));
        co_return;
    }
    // Checked only after the bounded result. A timeout or cancellation also leaves an error here,
    // but the bounded result reports it with its own text first.
    if (ec) {
        out.result = std::unexpected(failure(
            HttpErrorKind::Io,
            fmt::format("sending the request to {} failed: {}", target.authority, ec.message())));
        co_return;
    }

    // Held by pointer so an interim answer can be replaced with a fresh parser, since a Beast
    // parser reads a single message.
    auto parser = std::make_unique<Parser>();
    unsigned status = 0;
    for (;;) {
        // The limits are set again on each new parser. The body limit yields
        // http::error::body_limit once the body passes it.
        parser->header_limit(header_limit);
        parser->body_limit(options.body_limit);
        std::size_t head_bytes = 0;
        if (auto stop = co_await bounded(
                conn, target, read_head_step(stream, conn, *parser, ec, head_bytes), floor, {})) {
            out.result = std::unexpected(std::move(*stop));
            co_return;
        }
        if (ec) break;
        status = parser->get().result_int();
        // Interim answers (103 Early Hints and the like) precede the real one; they are no
        // progress toward it.
        if (status >= 100 && status < 200) {
            parser = std::make_unique<Parser>();
            continue;
        }
        floor.add(head_bytes);
        break;
    }
    // The head can already announce a body beyond the limit. That becomes TooLarge, carrying the
    // status from the parsed head.
    if (ec == http::error::body_limit) {
        out.result = std::unexpected(too_large(target, parser->get().result_int()));
        co_return;
    }
    if (ec) {
        out.result = std::unexpected(
            failure(detail::is_malformed_answer(ec) ? HttpErrorKind::Protocol : HttpErrorKind::Io,
                    fmt::format("receiving the answer from {} failed: {}", target.authority,
                                ec.message())));
        co_return;
    }

    // A redirect without a Location field goes on to the status check below.
    if (detail::is_redirect(status)) {
        if (const auto location = parser->get().find(http::field::location);
            location != parser->get().end()) {
            out.location = std::string(location->value());
            out.result = DownloadResult{status, 0};
            co_return;
        }
    }
    // A status that is not a success is returned as a result, not an error. Its body is not read,
    // and 0 bytes are reported.
    if (!is_success_status(status)) {
        out.result = DownloadResult{status, 0};
        co_return;
    }

    std::vector<char> piece(piece_size);
    std::uint64_t total = 0;
    while (!parser->is_done()) {
        // buffer_body stores into the memory it is given and shrinks size by what it stored, so
        // both are reset to the whole piece before each read.
        auto& body = parser->get().body();
        body.data = piece.data();
        body.size = piece.size();
        if (auto stop = co_await bounded(conn, target, read_some_step(stream, conn, *parser, ec),
                                         floor, status)) {
            out.result = std::unexpected(std::move(*stop));
            co_return;
        }
        // need_buffer only means the piece is full, which is not an error. After a truncated TLS
        // stream, put_eof clears ec when the body ends at the close, and leaves a partial-message
        // error when more was due.
        if (ec == http::error::need_buffer) ec = {};
        // A TLS peer that closes without close_notify ends a body that runs to the close.
        if (ec == asio::ssl::error::stream_truncated) parser->put_eof(ec);
        // Example: a read that stores 4000 bytes leaves body.size at 65536 minus 4000, so got is
        // 4000.
        const std::size_t got = piece.size() - body.size;
        // Counted before the error checks, so bytes that arrived together with an error still move
        // the floor.
        floor.add(got);
        if (ec == http::error::body_limit) {
            out.result = std::unexpected(too_large(target, status));
            co_return;
        }
        // The byte count in the text includes this read's bytes.
        if (ec) {
            out.result = std::unexpected(
                failure(HttpErrorKind::Io,
                        fmt::format("receiving the download from {} failed after {} bytes: {}",
                                    target.authority, total + got, ec.message()),
                        status));
            co_return;
        }
        // A read can advance the parser, for instance through chunk framing or the end of the
        // message, without delivering body bytes.
        if (got == 0) continue;
        total += got;
        // The sink may refuse a piece. Its text then becomes an Io error carrying the status, and
        // the download stops.
        if (auto taken = sink(std::string_view(piece.data(), got)); !taken) {
            out.result = std::unexpected(failure(HttpErrorKind::Io, taken.error(), status));
            co_return;
        }
    }
    out.result = DownloadResult{status, total};
}

asio::awaitable<void> Downloader::Impl::hop(detail::Connection& conn,
                                            const detail::UrlTarget& target,
                                            const std::vector<HttpHeader>& headers,
                                            const DownloadSink& sink, Hop& out) {
    // Remains a Cancelled error with empty text if open_step never stores a result.
    std::expected<void, HttpError> opened =
        std::unexpected(HttpError{HttpErrorKind::Cancelled, "", std::nullopt});
    // The deadline calls abort rather than close. During the look-up there is no socket yet, and
    // abort marks the opening given up so resolve_opening fails afterwards.
    const auto ending =
        co_await detail::run_bounded(Clock::now() + options.connect_timeout,
                                     open_step(conn, target, opened), [&conn] { conn.abort(); });
    if (ending == detail::Ending::TimedOut) {
        // deadline_error reports a resolve timeout if the opening was still looking up the host,
        // and a connect timeout otherwise.
        out.result = std::unexpected(detail::deadline_error(
            conn.opening, target, options.connect_timeout, "could not connect to"));
    } else if (ending == detail::Ending::Cancelled) {
        out.result = std::unexpected(
            failure(HttpErrorKind::Cancelled,
                    fmt::format("the download from {} was cancelled", target.authority)));
    } else if (!opened) {
        out.result = std::unexpected(std::move(opened.error()));
    } else if (conn.tls) {
        // exchange is instantiated once for the TLS stream and once for the plain TCP socket.
        co_await exchange(*conn.tls, conn, target, headers, sink, out);
    } else {
        co_await exchange(*conn.plain, conn, target, headers, sink, out);
    }
    // Reached on every path after the open step, so the connection is closed whatever the outcome.
    conn.close();
}

asio::awaitable<std::expected<DownloadResult, HttpError>> Downloader::Impl::run(
    detail::Strand strand, std::string url, std::vector<HttpHeader> headers, DownloadSink sink) {
    // Cancellation reaching this coroutine does not throw at its awaits. It reaches the bounded
    // steps, which report it as a Cancelled error.
    co_await asio::this_coro::throw_if_cancelled(false);
    for (const auto& h : headers) {
        if (auto ok = detail::check_header(h.name, h.value); !ok)
            co_return std::unexpected(ok.error());
    }
    // Parsing fails here, before any connection, for a URL that does not pass parse_url_target's
    // HTTP family check.
    auto parsed = detail::parse_url_target(url, detail::UrlFamily::Http);
    if (!parsed) co_return std::unexpected(parsed.error());
    detail::UrlTarget target = std::move(*parsed);
    // The URL as followed so far, passed to follow_redirect together with target.
    boost::urls::url current(url);

    for (unsigned hops = 0;; ++hops) {
        // Checked on every hop, since a redirect can bring a new host.
        if (auto ok = detail::check_header("Host", target.host_header); !ok)
            co_return std::unexpected(ok.error());
        // A fresh Connection for each hop, keyed by pool_key of the target, on the download's
        // single strand.
        detail::Connection conn(strand, detail::pool_key(target), tls);
        Hop out;
        co_await hop(conn, target, headers, sink, out);
        // Returns on an error, or on any result that carries no Location.
        if (!out.result || !out.location) co_return std::move(out.result);

        // follow_redirect receives the hop count, the limit and the redirect status. It either
        // fails the download or lets the loop continue with current and target as it leaves them.
        if (auto followed = detail::follow_redirect(current, target, *out.location, hops,
                                                    options.redirect_limit, out.result->status);
            !followed)
            co_return std::unexpected(std::move(followed.error()));
    }
}

std::expected<std::shared_ptr<Downloader>, HttpError> Downloader::create(
    asio::any_io_executor executor, DownloadOptions options) {
    // A User-Agent that fails the header check is rejected before the TLS context is built.
    auto tls = detail::client_tls_context(options.user_agent, options.tls);
    if (!tls) return std::unexpected(tls.error());
    auto impl = std::make_unique<Impl>();
    impl->executor = std::move(executor);
    impl->options = std::move(options);
    impl->tls = std::move(*tls);
    return std::shared_ptr<Downloader>(new Downloader(std::move(impl)));
}

Downloader::Downloader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Downloader::~Downloader() = default;

asio::awaitable<std::expected<DownloadResult, HttpError>> Downloader::get(
    std::string url, std::vector<HttpHeader> headers, DownloadSink sink) {
    // Every step of one download runs on one strand, as run_bounded requires.
    detail::Strand strand = asio::make_strand(impl_->executor);
    // The caller awaits the whole download, which runs on the new strand whatever executor the
    // caller uses.
    co_return co_await asio::co_spawn(
        strand, impl_->run(strand, std::move(url), std::move(headers), std::move(sink)),
        asio::use_awaitable);
}

}  // namespace qf::net
