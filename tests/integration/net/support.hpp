#pragma once
// Runs a client coroutine (or one request) on a small multi-threaded io_context and hands back
// its result.

#include "net/http_client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace qf::net::test {

template <class F>
auto run_client(F&& body, unsigned threads = 2) {
    boost::asio::io_context io(static_cast<int>(threads));
    auto future = boost::asio::co_spawn(io, body(io.get_executor()), boost::asio::use_future);
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& t : pool) t.join();
    return future.get();
}

// One request on an HTTP client of its own; the client's creation error when it cannot be made.
inline HttpResult request_once(HttpClientOptions options, HttpRequest request) {
    return run_client([&](boost::asio::any_io_executor ex) -> boost::asio::awaitable<HttpResult> {
        auto client = HttpClient::create(ex, options);
        if (!client) co_return std::unexpected(client.error());
        co_return co_await (*client)->request(request);
    });
}

// The same through HttpClient::get.
inline HttpResult get_once(HttpClientOptions options, const std::string& url,
                           std::vector<HttpHeader> headers = {}) {
    return run_client([&](boost::asio::any_io_executor ex) -> boost::asio::awaitable<HttpResult> {
        auto client = HttpClient::create(ex, options);
        if (!client) co_return std::unexpected(client.error());
        co_return co_await (*client)->get(url, headers);
    });
}

inline auto elapsed_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start;
}

}  // namespace qf::net::test
