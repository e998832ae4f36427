#pragma once
// The shared state `ddragon`: one HTTP client toward Data Dragon and the catalogue, loaded on
// the first call that asks for it and kept for the rest of the run once a load succeeded.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "ddragon/catalog.hpp"
#include "ddragon/error.hpp"
#include "net/http_client.hpp"
#include "runtime/once_cell.hpp"

namespace qf::ddragon {

class DdragonState {
public:
    static constexpr std::string_view state_name = "ddragon";

    // A client with system roots and no user agent; `timeout` bounds each request as a whole,
    // so a stalled download ends the load instead of holding every later call. `origin` has no
    // trailing slash (the program's is config::ddragon_origin, which the page's icons use too).
    // Fails only when the client cannot be built.
    static std::expected<std::shared_ptr<DdragonState>, net::HttpError> create(
        boost::asio::any_io_executor executor, std::string origin,
        std::chrono::steady_clock::duration timeout = std::chrono::seconds(30));

    // The catalogue: the stored one, or the result of a load when none is stored yet. One load
    // runs at a time; callers waiting for it share its success, and a failure goes only to the
    // caller that ran it, leaving the next one to load afresh.
    boost::asio::awaitable<std::expected<const DdragonCatalog*, DdragonError>> catalog();

    // The catalogue as the `data_dragon` command answers it (see catalog_json.hpp).
    boost::asio::awaitable<std::expected<std::string, DdragonError>> reply_json();

    DdragonState(std::shared_ptr<net::HttpClient> client, std::string origin)
        : client_(std::move(client)), origin_(std::move(origin)) {}

private:
    // Released in reverse order: the stored catalogue first, then the client.
    std::shared_ptr<net::HttpClient> client_;
    std::string origin_;
    runtime::OnceCell<DdragonCatalog> cell_;
};

}  // namespace qf::ddragon
