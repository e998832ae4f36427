#pragma once
// HTTP(S) and WebSocket peers on the loopback interface, each on a thread of its own, with the
// misbehaviours the clients must survive (stalls, dropped connections, odd answers).

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qf::net::test {

struct ServerTls {
    std::string cert_chain_pem;
    std::string key_pem;
    // Empty: OpenSSL's defaults.
    std::string max_version;    // "1.2" to offer TLS 1.2 at most
    std::string tls12_ciphers;  // cipher list for TLS 1.2 and older
};

using Fields = std::vector<std::pair<std::string, std::string>>;

struct SeenRequest {
    std::string method;
    std::string target;
    Fields headers;
    std::string body;
    std::size_t connection = 0;  // which accepted connection carried it (0, 1, ...)

    std::optional<std::string> header(std::string_view name) const;
};

// A body sent a little at a time: `piece` bytes, each after `pause`.
struct Pace {
    std::size_t piece = 1;
    std::chrono::milliseconds pause{};
};

// Interim answers sent before the final one: 103 Early Hints, each about `size` bytes long (one
// long Link field), one every `pause`; `count` of them, or for ever when it is 0.
struct Interim {
    std::size_t count = 1;
    std::chrono::milliseconds pause{};
    std::size_t size = 1100;
};

struct Reply {
    unsigned status = 200;
    Fields headers;
    std::string body;
    bool chunked = false;
    bool close = false;              // answer with Connection: close, then close
    bool drop_after = false;         // keep-alive announced, but the connection is closed after it
    bool stall = false;              // never answer
    bool stall_after_head = false;   // send the head (with the body's Content-Length), then stall
    std::optional<Pace> pace;        // send the head (Content-Length), then the body at this pace
    std::optional<std::string> raw;  // bytes sent as the whole answer, then the connection closes
    std::optional<Interim> interim;  // sent first
};

// A plain 200 answer carrying `body`.
inline Reply ok(std::string body = "hello") {
    Reply r;
    r.body = std::move(body);
    return r;
}

// Accepts connections on 127.0.0.1 at a free port and runs a session per connection.
class LoopbackServer {
public:
    LoopbackServer(std::optional<ServerTls> tls);
    virtual ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    unsigned short port() const { return port_; }
    std::size_t connections() const;

protected:
    // Called by the derived class's constructor once it is ready to serve.
    void start();
    // Called by the derived class's destructor: ends every session while the derived members
    // they use still exist.
    void stop();
    bool tls() const { return tls_.has_value(); }

    struct Connection;
    virtual boost::asio::awaitable<void> session(std::shared_ptr<Connection> conn) = 0;

    mutable std::mutex mutex_;

private:
    boost::asio::awaitable<void> accept_loop();
    boost::asio::awaitable<void> guarded_session(std::shared_ptr<Connection> conn);

    std::optional<ServerTls> tls_;
    std::unique_ptr<boost::asio::io_context> io_;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
    std::shared_ptr<boost::asio::ssl::context> ssl_context_;
    unsigned short port_ = 0;
    std::size_t accepted_ = 0;
    std::thread thread_;
};

class HttpServer : public LoopbackServer {
public:
    using Handler = std::function<Reply(const SeenRequest&)>;

    explicit HttpServer(Handler handler, std::optional<ServerTls> tls = std::nullopt);
    ~HttpServer() override;

    std::string url(std::string_view path_and_query) const;
    std::vector<SeenRequest> requests() const;

protected:
    boost::asio::awaitable<void> session(std::shared_ptr<Connection> conn) override;

private:
    template <class Stream>
    boost::asio::awaitable<void> serve(Stream& stream, std::size_t index);

    Handler handler_;
    std::vector<SeenRequest> requests_;
};

// Accepts TCP connections and never reads or writes: a peer that stalls before anything.
class SilentServer : public LoopbackServer {
public:
    SilentServer();
    ~SilentServer() override;

protected:
    boost::asio::awaitable<void> session(std::shared_ptr<Connection> conn) override;
};

// Accepts TCP connections, reads the first bytes the client sends (a TLS ClientHello) and resets
// the connection: a peer that breaks off the handshake.
class ResettingServer : public LoopbackServer {
public:
    ResettingServer();
    ~ResettingServer() override;

protected:
    boost::asio::awaitable<void> session(std::shared_ptr<Connection> conn) override;
};

struct WsBehaviour {
    // When set, the upgrade is refused with 401 unless Authorization equals it.
    std::optional<std::string> required_authorization;
    bool stall_upgrade = false;  // read the upgrade request, never answer it
    bool ignore_close = false;   // after the first echo, stop reading (our Close goes unanswered)
};

// A WebSocket echo peer. Text "close" makes it close with code 1000; "close then reset" makes it
// send a Close message and reset the connection (SO_LINGER 0) once the client's answering Close
// has arrived; "close then hold" makes it send a Close message (1001) and then hold the
// connection open, reading nothing more; "binary then X" makes it send a binary message then the
// text X; "big N" makes it send a text of N bytes; "ping then X" makes it ping and then send X;
// anything else is echoed.
class WsServer : public LoopbackServer {
public:
    explicit WsServer(WsBehaviour behaviour = {}, std::optional<ServerTls> tls = std::nullopt);
    ~WsServer() override;

    std::string url() const;
    std::vector<SeenRequest> upgrades() const;

protected:
    boost::asio::awaitable<void> session(std::shared_ptr<Connection> conn) override;

private:
    template <class Ws>
    boost::asio::awaitable<void> serve(Ws& ws, std::size_t index);

    WsBehaviour behaviour_;
    std::vector<SeenRequest> upgrades_;
};

// A port on 127.0.0.1 that nothing listens on (bound, then released).
unsigned short unused_port();

}  // namespace qf::net::test
