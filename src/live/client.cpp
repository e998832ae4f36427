/*
 * Builds the HTTP client for the live game and runs the one request it serves, turning the net
 * layer's outcomes into three results: an answer, no game, or a LiveClientError. The client's
 * options fix trust, timeout and user agent, so fetch_all_game_data only has to classify the
 * response.
 */
#include "live/client.hpp"

#include <string>

#include "json/value_reader.hpp"
#include "net/status.hpp"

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
fetch_all_game_data(net::HttpClient& http, std::string_view base) {
    using Result = std::expected<std::optional<RawAllGameData>, LiveClientError>;
    // `base` is joined as is; a trailing "/" would give a double slash, which is why the watcher
    // passes it through trim_base_url first.
    std::string url(base);
    url += all_game_data_path;
    auto answer = co_await http.get(std::move(url));

    // A failure after the head arrived counts by its status; before it, there is no game,
    // except that a refused certificate is worth saying (it would hide every game). A handshake
    // broken off otherwise is a connection that failed, like a refused one.
    std::optional<unsigned> status = answer ? std::optional(answer->status) : answer.error().status;
    if (!status) {
        if (answer.error().kind == net::HttpErrorKind::Untrusted)
            co_return Result(std::unexpect,
                             LiveClientError::untrusted(net::describe(answer.error())));
        co_return Result(std::nullopt);
    }
    // 404 means no game whether or not the body arrived, so it is checked before the failure of
    // the answer.
    if (*status == 404) co_return Result(std::nullopt);
    if (!net::is_success_status(*status)) {
        co_return Result(std::unexpect,
                         LiveClientError::unexpected_status(static_cast<std::uint16_t>(*status),
                                                            std::string(all_game_data_path)));
    }
    // Reached only with a 2xx status, so a failure here is a body that did not arrive whole.
    if (!answer) {
        co_return Result(std::unexpect, LiveClientError::unreadable_answer(
                                            what::json_body, net::describe(answer.error())));
    }
    auto value = json::parse_value(answer->body);
    if (!value) {
        co_return Result(std::unexpect,
                         LiveClientError::unreadable_answer(
                             what::json_body, json::describe_read_error(value.error())));
    }
    // Valid JSON that is not the answer, e.g. null at the top, is told apart from bad JSON by its
    // `what`.
    auto data = read_raw_all_game_data(*value);
    if (!data) {
        co_return Result(std::unexpect, LiveClientError::unreadable_answer(
                                            what::game_data, std::move(data.error().message)));
    }
    co_return Result(std::move(*data));
}

}  // namespace qf::live
