/*
 * Implements the lazily loaded catalogue. create builds the HTTP client, catalog asks the
 * once-cell for its value with a load_catalog call as the initialiser, and reply_json writes out
 * whatever catalog returns. Both the client and the origin stay fixed for the life of the state.
 */
#include "ddragon/state.hpp"

#include "ddragon/catalog_json.hpp"
#include "ddragon/load.hpp"
#include "json/writer.hpp"

namespace qf::ddragon {

namespace asio = boost::asio;

std::expected<std::shared_ptr<DdragonState>, net::HttpError> DdragonState::create(
    asio::any_io_executor executor, std::string origin,
    std::chrono::steady_clock::duration timeout) {
    auto client = net::HttpClient::create(std::move(executor), {.timeout = timeout});
    if (!client) return std::unexpected(std::move(client.error()));
    return std::make_shared<DdragonState>(std::move(*client), std::move(origin));
}

asio::awaitable<std::expected<const DdragonCatalog*, DdragonError>> DdragonState::catalog() {
    // The lambda captures this, so the state must outlive any load that is in progress. It copies
    // client_ and origin_ into each load_catalog call.
    auto load = [this] { return load_catalog(client_, origin_); };
    co_return co_await cell_.get_or_try_init(load);
}

asio::awaitable<std::expected<std::string, DdragonError>> DdragonState::reply_json() {
    auto catalog = co_await this->catalog();
    if (!catalog) co_return std::unexpected(std::move(catalog.error()));
    // The stored catalogue never changes, so it is written as it stands rather than copied.
    json::Writer w(64 * 1024);
    // catalog is an expected holding a pointer to the stored catalogue, so it is dereferenced
    // twice.
    write_catalog(w, **catalog);
    co_return std::move(w).take();
}

}  // namespace qf::ddragon
