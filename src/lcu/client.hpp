#pragma once
// Requests to the League client's local HTTPS API, one LcuClient per connection.
//
//   auto client = make_lcu_client(executor, lockfile);
//   auto session = co_await lcu_get(*client, "/lol-champ-select/v1/session");
//   // none: 404; a JSON value: 2xx; else an LcuError

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "lcu/error.hpp"
#include "lcu/lockfile.hpp"
#include "net/http_client.hpp"
#include "runtime/async_mutex.hpp"

namespace qf::lcu {

inline constexpr std::chrono::seconds request_timeout{5};

// Champion id → champion key, filled by successful lookups; lives as long as its client.
struct ChampionKeyCache {
    runtime::AsyncMutex mutex;
    std::unordered_map<std::uint32_t, std::string> keys;
};

struct LcuClient {
    std::string base_url;  // "https://127.0.0.1:<port>", no trailing "/"
    std::string password;  // never logged, shown or stored
    std::shared_ptr<net::HttpClient> http;
    std::unique_ptr<ChampionKeyCache> champion_keys = std::make_unique<ChampionKeyCache>();
};

struct LcuClientOptions {
    // Bounds each whole request, connecting to reading the last body byte.
    std::chrono::steady_clock::duration timeout = request_timeout;
};

// The scheme's word for a lockfile protocol: "http" for "http" in any case, else "https".
std::string_view lcu_http_scheme(std::string_view protocol) noexcept;

// The client of one connection. The peer must present a chain ending at the League client's
// root (or QUILLFORGE_LOCAL_CA); fails with NotAnswering for the base URL when the HTTP client
// cannot be built.
std::expected<LcuClient, LcuError> make_lcu_client(boost::asio::any_io_executor executor,
                                                   const Lockfile& lockfile,
                                                   LcuClientOptions options = {});

// GET of `path` (beginning with "/") with basic authentication as "riot". None for 404, the
// parsed body for 2xx, BadStatus for any other status, NotAnswering when no answer came,
// BadResponse "a JSON body" when the body is not JSON or did not arrive whole. Never retries.
boost::asio::awaitable<std::expected<std::optional<boost::json::value>, LcuError>> lcu_get(
    LcuClient& client, std::string_view path);

}  // namespace qf::lcu
