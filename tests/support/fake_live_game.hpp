#pragma once
// A fake of the game's Live Client Data API: HTTPS on a free loopback port with a certificate
// of the test's CA (or of another CA), answering every request as it is told.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "loopback_server.hpp"

namespace qf::live::test {

using namespace std::chrono_literals;

// The body of a capture of ../shared/fixtures/liveclient.
std::string capture(std::string_view name);

class FakeLiveGame {
public:
    // Serves with the certificate and key (PEM files) given.
    FakeLiveGame(const std::filesystem::path& cert, const std::filesystem::path& key);

    // What every later request gets.
    void answer(net::test::Reply reply);
    void answer_json(std::string body, unsigned status = 200);
    void answer_status(unsigned status);

    // "https://127.0.0.1:<port>".
    std::string base_url() const;
    std::size_t requests() const { return server_->requests().size(); }
    std::size_t connections() const { return server_->connections(); }
    std::vector<net::test::SeenRequest> seen() const { return server_->requests(); }
    // Waits until at least `count` requests (or TCP connections) arrived.
    bool wait_requests(std::size_t count, std::chrono::milliseconds timeout = 5s) const;
    bool wait_connections(std::size_t count, std::chrono::milliseconds timeout = 5s) const;

private:
    struct State {
        std::mutex mutex;
        net::test::Reply reply;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::unique_ptr<net::test::HttpServer> server_;
};

}  // namespace qf::live::test
