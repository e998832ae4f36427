#pragma once

#include <optional>
#include <type_traits>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "lcu_peer.hpp"

namespace qf::lcu::test {

// Runs `task` on the io thread (on a strand, as the program does) and waits for its result.
template <class T>
T run_on(IoThread& io, boost::asio::awaitable<T> task) {
    auto strand = boost::asio::make_strand(io.executor());
    if constexpr (std::is_void_v<T>) {
        boost::asio::co_spawn(strand, std::move(task), boost::asio::use_future).get();
    } else {
        // Through an optional, since the future needs a default value.
        auto wrapped = [](boost::asio::awaitable<T> t) -> boost::asio::awaitable<std::optional<T>> {
            co_return co_await std::move(t);
        };
        return std::move(
            *boost::asio::co_spawn(strand, wrapped(std::move(task)), boost::asio::use_future)
                 .get());
    }
}

}  // namespace qf::lcu::test
