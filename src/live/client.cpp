#include "live/client.hpp"

namespace qf::live {

std::expected<std::shared_ptr<net::HttpClient>, net::HttpError> make_live_http_client(
    boost::asio::any_io_executor executor, std::chrono::steady_clock::duration timeout) {
    net::HttpClientOptions options;
    options.tls = net::TlsPolicy::pinned_local_root();
    options.timeout = timeout;
    options.user_agent = std::string(net::quillforge_user_agent);
    return net::HttpClient::create(std::move(executor), std::move(options));
}

boost::asio::awaitable<std::expected<std::optional<RawAllGameData>, LiveClientError>>
fetch_all_game_data(net::HttpClient&, std::string_view) {
    co_return std::nullopt;
}

}  // namespace qf::live
