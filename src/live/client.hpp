#pragma once
// Requests to the game's Live Client Data API on the loopback interface.
//
//   auto http = live::make_live_http_client(executor);
//   auto answer = co_await live::fetch_all_game_data(**http, "https://127.0.0.1:2999");
//   // a RawAllGameData; none: no game (nothing answered, or 404); else a LiveClientError

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "live/answer.hpp"
#include "live/error.hpp"
#include "net/http_client.hpp"

namespace qf::live {

inline constexpr std::string_view all_game_data_path = "/liveclientdata/allgamedata";
inline constexpr std::chrono::seconds live_request_timeout{3};

// The client of the live game: the whole request bounded by `timeout`, the program's user
// agent, and the League client's trust (the chain must end at its root, or QUILLFORGE_LOCAL_CA;
// no validity or host-name check). Fails when the trust anchor cannot be loaded.
std::expected<std::shared_ptr<net::HttpClient>, net::HttpError> make_live_http_client(
    boost::asio::any_io_executor executor,
    std::chrono::steady_clock::duration timeout = live_request_timeout);

// GET of `base` + "/liveclientdata/allgamedata" (`base` without a trailing "/").
// No game (none): the request got no answer (refused, reset, timed out, bad URL) or 404.
// Untrusted: the peer's certificate was refused. UnexpectedStatus: any status outside 2xx but 404.
// UnreadableAnswer "a JSON body": a 2xx body that did not arrive whole or is not JSON;
// "the live game data": JSON that is not the answer (null included).
boost::asio::awaitable<std::expected<std::optional<RawAllGameData>, LiveClientError>>
fetch_all_game_data(net::HttpClient& http, std::string_view base);

}  // namespace qf::live
