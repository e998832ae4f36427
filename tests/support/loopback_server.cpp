#include "loopback_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <stdexcept>

#include "text/unicode.hpp"

namespace qf::net::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Suspends the calling coroutine until its frame is destroyed: the timer expires at the largest
// time point, so in practice only stop() ends the wait.
asio::awaitable<void> forever() {
    asio::steady_timer t(co_await asio::this_coro::executor,
                         std::chrono::steady_clock::time_point::max());
    co_await t.async_wait(asio::use_awaitable);
}

// Copies every header field in wire order, duplicates included, as name and value strings.
template <class Message>
Fields fields_of(const Message& m) {
    Fields out;
    for (const auto& f : m) out.emplace_back(std::string(f.name_string()), std::string(f.value()));
    return out;
}

// Builds a server context from the PEM chain and key; a max_version of "1.2" caps the protocol and
// any other value leaves OpenSSL's default, while a non-empty tls12_ciphers that OpenSSL rejects
// throws.
std::shared_ptr<asio::ssl::context> server_context(const ServerTls& tls) {
    auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    ctx->use_certificate_chain(asio::buffer(tls.cert_chain_pem));
    ctx->use_private_key(asio::buffer(tls.key_pem), asio::ssl::context::pem);
    SSL_CTX* native = ctx->native_handle();
    if (tls.max_version == "1.2") SSL_CTX_set_max_proto_version(native, TLS1_2_VERSION);
    if (!tls.tls12_ciphers.empty() &&
        SSL_CTX_set_cipher_list(native, tls.tls12_ciphers.c_str()) != 1) {
        throw std::runtime_error("bad cipher list");
    }
    return ctx;
}

}  // namespace

struct LoopbackServer::Connection {
    // Order of acceptance, starting at 0.
    std::size_t index;
    tcp::socket socket;
    // Borrowed from ssl_context_, which lives as long as the server.
    asio::ssl::context* ssl;  // null for plain TCP
};

// Case-insensitive ASCII lookup returning the first matching field's value, or nothing.
std::optional<std::string> SeenRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (text::ascii_iequals(n, name)) return v;
    }
    return std::nullopt;
}

// The concurrency hint of 1 matches the single thread that runs io_. Binding port 0 lets the
// kernel choose, and port_ reads the choice back before any thread starts.
LoopbackServer::LoopbackServer(std::optional<ServerTls> tls)
    : tls_(std::move(tls)), io_(std::make_unique<asio::io_context>(1)) {
    if (tls_) ssl_context_ = server_context(*tls_);
    acceptor_ = std::make_unique<tcp::acceptor>(
        *io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    port_ = acceptor_->local_endpoint().port();
}

LoopbackServer::~LoopbackServer() { stop(); }

// Stopping io_ lets run() return without finishing sessions; after the join, destroying the
// acceptor and then the context destroys the suspended coroutine frames and the Connection objects
// they hold. A later call returns at once because io_ is null.
void LoopbackServer::stop() {
    if (!io_) return;
    io_->stop();
    if (thread_.joinable()) thread_.join();
    // Destroys the suspended sessions while everything they refer to still exists.
    acceptor_.reset();
    io_.reset();
}

// Called by each derived constructor once its members exist, since session() is virtual and the
// accept loop starts dispatching on thread_ right away.
void LoopbackServer::start() {
    asio::co_spawn(*io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_->run(); });
}

std::size_t LoopbackServer::connections() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

// Any accept error, including cancellation when the acceptor goes away, ends the loop quietly.
// Indices are taken under mutex_ because connections() reads accepted_ from test threads.
asio::awaitable<void> LoopbackServer::accept_loop() {
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket =
            co_await acceptor_->async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
        std::size_t index;
        {
            std::lock_guard lock(mutex_);
            index = accepted_++;
        }
        auto conn =
            std::make_shared<Connection>(Connection{index, std::move(socket), ssl_context_.get()});
        asio::co_spawn(acceptor_->get_executor(), guarded_session(std::move(conn)), asio::detached);
    }
}

// Session exceptions, such as a peer closing mid-read or a failed handshake, end only that session
// and never escape the detached coroutine.
asio::awaitable<void> LoopbackServer::guarded_session(std::shared_ptr<Connection> conn) {
    try {
        co_await session(std::move(conn));
    } catch (const std::exception&) {
        // The client went away or misbehaved on purpose.
    }
}

// --- HTTP -------------------------------------------------------------------------------------

HttpServer::HttpServer(Handler handler, std::optional<ServerTls> tls)
    : LoopbackServer(std::move(tls)), handler_(std::move(handler)) {
    start();
}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::url(std::string_view path_and_query) const {
    return std::string(tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) +
           std::string(path_and_query);
}

// Returns a copy taken under the lock, so the caller can read it while sessions keep appending.
std::vector<SeenRequest> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// With TLS the handshake completes before the first request is read; a failed handshake throws
// into guarded_session.
asio::awaitable<void> HttpServer::session(std::shared_ptr<Connection> conn) {
    if (conn->ssl) {
        asio::ssl::stream<tcp::socket> stream(std::move(conn->socket), *conn->ssl);
        co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
        co_await serve(stream, conn->index);
    } else {
        co_await serve(conn->socket, conn->index);
    }
}

namespace {

// Pads one 103 head by repeating the Link entry until the head plus its closing blank line reaches
// at least interim.size bytes, overshooting by less than one entry. Sends count copies with pause
// between them, or copies without end when count is 0, in which case serve never reaches the final
// answer.
template <class Stream>
asio::awaitable<void> send_interim(Stream& stream, const Interim& interim) {
    std::string hints = "HTTP/1.1 103 Early Hints\r\nLink: </app.css>; rel=preload; as=style";
    while (hints.size() + 4 < interim.size) hints += ", </app.css>; rel=preload; as=style";
    hints += "\r\n\r\n";
    asio::steady_timer pause(co_await asio::this_coro::executor);
    for (std::size_t sent = 0; interim.count == 0 || sent < interim.count; ++sent) {
        if (sent > 0) {
            pause.expires_after(interim.pause);
            co_await pause.async_wait(asio::use_awaitable);
        }
        co_await asio::async_write(stream, asio::buffer(hints), asio::use_awaitable);
    }
}

}  // namespace

// Serves requests one after another on a connection until the reply or the client ends it; each
// request is logged before the handler runs, so requests() also lists those that stall.
template <class Stream>
asio::awaitable<void> HttpServer::serve(Stream& stream, std::size_t index) {
    beast::flat_buffer buffer;
    for (;;) {
        http::request<http::string_body> request;
        co_await http::async_read(stream, buffer, request, asio::use_awaitable);
        SeenRequest seen{std::string(request.method_string()), std::string(request.target()),
                         fields_of(request), request.body(), index};
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(seen);
        }
        // Reply options take effect in this order: interim answers, then a stall that never
        // returns, then raw bytes that replace the whole answer and close the connection.
        Reply reply = handler_(seen);
        if (reply.interim) co_await send_interim(stream, *reply.interim);
        if (reply.stall) co_await forever();
        if (reply.raw) {
            co_await asio::async_write(stream, asio::buffer(*reply.raw), asio::use_awaitable);
            beast::get_lowest_layer(stream).close();
            co_return;
        }
        http::response<http::string_body> response;
        response.version(11);
        response.result(reply.status);
        for (const auto& [n, v] : reply.headers) response.insert(n, v);
        response.body() = reply.body;
        // Beast frames a chunked body; otherwise prepare_payload sets Content-Length from the
        // body.
        if (reply.chunked) {
            response.chunked(true);
        } else {
            response.prepare_payload();
        }
        // Keep-alive only when the reply allows it and the request asked for it; with close set,
        // the head tells the client before the connection is closed below.
        response.keep_alive(!reply.close && request.keep_alive());
        // The head announces the full Content-Length, but no body ever follows.
        if (reply.stall_after_head) {
            http::response_serializer<http::string_body> serializer(response);
            co_await http::async_write_header(stream, serializer, asio::use_awaitable);
            co_await forever();
        }
        if (reply.pace && !reply.chunked) {  // a chunked body is framed by Beast: sent whole
            http::response_serializer<http::string_body> serializer(response);
            co_await http::async_write_header(stream, serializer, asio::use_awaitable);
            asio::steady_timer pause(co_await asio::this_coro::executor);
            // Each piece waits out the pause first, the first piece included, e.g. a 10-byte body
            // with piece 4 goes out as 4, 4 and 2 bytes after three pauses.
            for (std::size_t at = 0; at < reply.body.size(); at += reply.pace->piece) {
                pause.expires_after(reply.pace->pause);
                co_await pause.async_wait(asio::use_awaitable);
                co_await asio::async_write(
                    stream,
                    asio::buffer(reply.body.data() + at,
                                 std::min(reply.pace->piece, reply.body.size() - at)),
                    asio::use_awaitable);
            }
        } else {
            co_await http::async_write(stream, response, asio::use_awaitable);
        }
        // drop_after closes even when the response promised keep-alive, so the client sees the
        // connection end between requests.
        if (reply.drop_after || !response.keep_alive()) {
            beast::get_lowest_layer(stream).close();
            co_return;
        }
    }
}

// --- silent -----------------------------------------------------------------------------------

SilentServer::SilentServer() : LoopbackServer(std::nullopt) { start(); }
SilentServer::~SilentServer() { stop(); }

// The suspended frame keeps the connection referenced, so the socket stays open and unread until
// stop() destroys the frame.
asio::awaitable<void> SilentServer::session(std::shared_ptr<Connection> conn) {
    auto keep = conn;
    co_await forever();
}

ResettingServer::ResettingServer() : LoopbackServer(std::nullopt) { start(); }
ResettingServer::~ResettingServer() { stop(); }

// Reads once with errors ignored, so what the client sent first, up to the buffer's size, is
// consumed before the reset; errors from the linger option and the close are ignored as well.
asio::awaitable<void> ResettingServer::session(std::shared_ptr<Connection> conn) {
    char hello[512];
    boost::system::error_code ec;
    co_await conn->socket.async_read_some(asio::buffer(hello),
                                          asio::redirect_error(asio::use_awaitable, ec));
    // A zero linger time makes the close send RST instead of FIN.
    conn->socket.set_option(tcp::socket::linger(true, 0), ec);
    conn->socket.close(ec);
}

// --- WebSocket --------------------------------------------------------------------------------

WsServer::WsServer(WsBehaviour behaviour, std::optional<ServerTls> tls)
    : LoopbackServer(std::move(tls)), behaviour_(std::move(behaviour)) {
    start();
}

WsServer::~WsServer() { stop(); }

std::string WsServer::url() const {
    return std::string(tls() ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port()) + "/";
}

std::vector<SeenRequest> WsServer::upgrades() const {
    std::lock_guard lock(mutex_);
    return upgrades_;
}

// The TLS handshake runs on the inner stream first; the HTTP upgrade request is then read by serve
// itself.
asio::awaitable<void> WsServer::session(std::shared_ptr<Connection> conn) {
    if (conn->ssl) {
        websocket::stream<asio::ssl::stream<tcp::socket>> ws(std::move(conn->socket), *conn->ssl);
        co_await ws.next_layer().async_handshake(asio::ssl::stream_base::server,
                                                 asio::use_awaitable);
        co_await serve(ws, conn->index);
    } else {
        websocket::stream<tcp::socket> ws(std::move(conn->socket));
        co_await serve(ws, conn->index);
    }
}

// Reads the upgrade request itself instead of letting async_accept read it, so the request is
// logged and the Authorization check can answer a plain 401 before any WebSocket handshake;
// async_accept then takes the request already read.
template <class Ws>
asio::awaitable<void> WsServer::serve(Ws& ws, std::size_t index) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    co_await http::async_read(ws.next_layer(), buffer, request, asio::use_awaitable);
    SeenRequest seen{std::string(request.method_string()), std::string(request.target()),
                     fields_of(request), request.body(), index};
    {
        std::lock_guard lock(mutex_);
        upgrades_.push_back(seen);
    }
    if (behaviour_.stall_upgrade) co_await forever();
    // An upgrade without the header compares as nothing and is refused too; the session then ends,
    // and destroying the stream closes the connection.
    if (behaviour_.required_authorization &&
        seen.header("authorization") != behaviour_.required_authorization) {
        http::response<http::string_body> refusal{http::status::unauthorized, 11};
        refusal.body() = "no";
        refusal.prepare_payload();
        refusal.keep_alive(false);
        co_await http::async_write(ws.next_layer(), refusal, asio::use_awaitable);
        co_return;
    }
    co_await ws.async_accept(request, asio::use_awaitable);

    // One answer per message, each read into a fresh buffer; a close started by the client
    // surfaces as an exception that guarded_session absorbs.
    for (;;) {
        beast::flat_buffer message;
        co_await ws.async_read(message, asio::use_awaitable);
        std::string text = beast::buffers_to_string(message.data());
        if (text == "close") {
            co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
            co_return;
        }
        if (text == "close then hold") {
            // A Close frame with code 1001 (going away), written by hand; then neither the
            // client's answer is read nor the connection ended (no close_notify, no FIN).
            static constexpr char close_frame[] = {'\x88', '\x02', '\x03', '\xe9'};
            co_await asio::async_write(ws.next_layer(), asio::buffer(close_frame),
                                       asio::use_awaitable);
            co_await forever();
        }
        if (text == "close then reset") {
            // A Close frame without a code, written by hand; once the client's answering Close
            // has arrived, the connection is reset instead of being shut down.
            static constexpr char close_frame[] = {'\x88', '\x00'};
            co_await asio::async_write(ws.next_layer(), asio::buffer(close_frame),
                                       asio::use_awaitable);
            char answer[64];
            co_await ws.next_layer().async_read_some(asio::buffer(answer), asio::use_awaitable);
            auto& socket = beast::get_lowest_layer(ws);
            socket.set_option(asio::socket_base::linger(true, 0));
            socket.close();
            co_return;
        }
        // e.g. "binary then hi" sends a three-byte binary message, then the text "hi"; substr(12)
        // drops the command prefix.
        if (text.starts_with("binary then ")) {
            ws.binary(true);
            co_await ws.async_write(asio::buffer(std::string("\x01\x02\x03")), asio::use_awaitable);
            ws.text(true);
            co_await ws.async_write(asio::buffer(text.substr(12)), asio::use_awaitable);
        } else if (text.starts_with("big ")) {
            ws.text(true);
            co_await ws.async_write(asio::buffer(std::string(std::stoul(text.substr(4)), 'x')),
                                    asio::use_awaitable);
        } else if (text.starts_with("ping then ")) {
            // An empty ping goes out before the text; substr(10) drops the command prefix.
            co_await ws.async_ping({}, asio::use_awaitable);
            ws.text(true);
            co_await ws.async_write(asio::buffer(text.substr(10)), asio::use_awaitable);
        } else {
            // Echoes in the same frame type as the message arrived in.
            ws.text(ws.got_text());
            co_await ws.async_write(message.data(), asio::use_awaitable);
        }
        // After the first answer the session parks, so nothing more is read and a Close from the
        // client goes unanswered.
        if (behaviour_.ignore_close) co_await forever();
    }
}

// Binds port 0 to learn a free port, then the acceptor closes on return, so nothing listens on the
// port returned.
unsigned short unused_port() {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

}  // namespace qf::net::test
