#pragma once

#include <boost/asio/awaitable.hpp>

#include "shell/request.hpp"

namespace qf {

// No arguments; answers the Data Dragon catalogue (loaded on first use) or the load's message.
boost::asio::awaitable<void> data_dragon(shell::Request request);

}  // namespace qf
