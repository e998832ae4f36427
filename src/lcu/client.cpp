/*
 * Builds the per-connection client from a lockfile and performs authenticated GETs against it.
 * make_lcu_client fixes the base URL and the HTTP client once; lcu_get joins that URL with each
 * path, sends the lockfile password as basic authentication and sorts the outcome into none, a
 * parsed JSON value or an LcuError.
 */
#include "lcu/client.hpp"

#include <fmt/format.h>

#include "json/value_reader.hpp"
#include "net/status.hpp"

namespace qf::lcu {

std::string_view lcu_http_scheme(std::string_view protocol) noexcept {
    return is_plain_protocol(protocol) ? "http" : "https";
}

std::expected<LcuClient, LcuError> make_lcu_client(boost::asio::any_io_executor executor,
                                                   const Lockfile& lockfile,
                                                   LcuClientOptions options) {
    std::string base_url =
        fmt::format("{}://127.0.0.1:{}", lcu_http_scheme(lockfile.protocol), lockfile.port);
    net::HttpClientOptions http_options;
    http_options.tls = net::TlsPolicy::pinned_local_root();
    http_options.timeout = options.timeout;
    http_options.user_agent = std::string(net::quillforge_user_agent);
    auto http = net::HttpClient::create(std::move(executor), std::move(http_options));
    // A client that cannot be built is reported as NotAnswering for the base URL.
    if (!http)
        return std::unexpected(
            LcuError::not_answering(std::move(base_url), net::describe(http.error())));
    LcuClient client;
    client.base_url = std::move(base_url);
    client.password = lockfile.password;
    client.http = std::move(*http);
    return client;
}

boost::asio::awaitable<std::expected<std::optional<boost::json::value>, LcuError>> lcu_get(
    LcuClient& client, std::string_view path) {
    using Result = std::expected<std::optional<boost::json::value>, LcuError>;
    net::HttpRequest request;
    request.url = client.base_url + std::string(path);
    request.basic_auth = net::BasicAuth{"riot", client.password};
    auto answer = co_await client.http->request(std::move(request));

    // A failure after the head arrived counts by its status: the body of a success that did not
    // arrive whole is an unreadable body; the body of any other status is never looked at.
    std::optional<unsigned> status = answer ? std::optional(answer->status) : answer.error().status;
    // A status exists when the head arrived, even if the body then failed; none means nothing was
    // heard at all.
    if (!status) {
        co_return Result(std::unexpect,
                         LcuError::not_answering(client.base_url, net::describe(answer.error())));
    }
    // Checked before the success test so a missing resource is none rather than BadStatus.
    if (*status == 404) co_return Result(std::nullopt);
    if (!net::is_success_status(*status)) {
        co_return Result(std::unexpect, LcuError::bad_status(static_cast<std::uint16_t>(*status),
                                                             std::string(path)));
    }
    // Only reached on 2xx: a 200 whose body was cut off is BadResponse, while a 500 cut off the
    // same way already returned BadStatus 500.
    if (!answer) {
        co_return Result(std::unexpect,
                         LcuError::bad_response(what::json_body, net::describe(answer.error())));
    }
    auto value = json::parse_value(answer->body);
    if (!value) {
        co_return Result(std::unexpect,
                         LcuError::json_bad_response(what::json_body, value.error()));
    }
    co_return Result(std::move(*value));
}

}  // namespace qf::lcu
