/*
 * Runs a loopback HTTPS server whose handler gives one stored reply to every request. The reply
 * sits in a mutex-guarded state shared with that handler, so a test can swap it with answer()
 * while the server thread serves. Request and connection counts come from the server, and the wait
 * helpers poll them until they reach a target or a deadline passes.
 */
#include "fake_live_game.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "lcu_peer.hpp"

namespace qf::live::test {

std::string capture(std::string_view name) {
    // QF_FIXTURES is the fixtures folder fixed at build time; a missing file throws instead of
    // giving an empty body.
    const std::string path = std::string(QF_FIXTURES "/liveclient/") + std::string(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing capture " + path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

FakeLiveGame::FakeLiveGame(const std::filesystem::path& cert, const std::filesystem::path& key) {
    // Set before the server exists, so even the first request gets a 404 with body {}.
    answer_status(404);
    net::test::ServerTls tls{lcu::test::read_whole(cert), lcu::test::read_whole(key), {}, {}};
    server_ = std::make_unique<net::test::HttpServer>(
        [state = state_](const net::test::SeenRequest&) {
            std::lock_guard lock(state->mutex);
            // A copy taken under the lock, so an answer() running at the same time cannot change
            // the reply halfway through.
            return state->reply;
        },
        std::move(tls));
}

void FakeLiveGame::answer(net::test::Reply reply) {
    std::lock_guard lock(state_->mutex);
    state_->reply = std::move(reply);
}

void FakeLiveGame::answer_json(std::string body, unsigned status) {
    net::test::Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json"}};
    reply.body = std::move(body);
    answer(std::move(reply));
}

// The content type and the {} body stay; only the status changes.
void FakeLiveGame::answer_status(unsigned status) { answer_json("{}", status); }

std::string FakeLiveGame::base_url() const { return server_->url(""); }

namespace {

template <class Count>
bool wait_until(Count count, std::size_t at_least, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 2 ms and gives false only once the deadline has passed with the count still
    // short; a 5 s timeout allows about 2500 checks.
    while (count() < at_least) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace

bool FakeLiveGame::wait_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    return wait_until([this] { return requests(); }, count, timeout);
}

bool FakeLiveGame::wait_connections(std::size_t count, std::chrono::milliseconds timeout) const {
    return wait_until([this] { return connections(); }, count, timeout);
}

}  // namespace qf::live::test
