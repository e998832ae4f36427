#pragma once
// Runs a client coroutine on a small multi-threaded io_context and hands back its result.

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

inline auto elapsed_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start;
}

}  // namespace qf::net::test
