#pragma once

#include <boost/asio/awaitable.hpp>

#include "shell/request.hpp"

namespace qf {

// The Search screen's lookup: arguments champion, role, opponent (absent or null: none); answers
// with the JSON of the build result or the provider error's message.
boost::asio::awaitable<void> fetch_build(shell::Request request);

}  // namespace qf
