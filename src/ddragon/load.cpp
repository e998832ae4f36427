/*
 * Loads the catalogue over HTTP, with every failure carried as a DdragonError inside
 * std::expected. fetch_body turns one GET into a body or an error, and first_version picks the
 * newest patch from versions.json. load_catalog chains them: it fetches versions.json, then the
 * three documents concurrently, then hands the bodies to build_catalog. Only an exception thrown
 * inside one of the spawned fetches leaves load_catalog as an exception. Each fetch takes its own
 * copy of the shared client pointer, which keeps the client alive while that fetch runs.
 */
#include "ddragon/load.hpp"

#include <exception>
#include <optional>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "ddragon/build_catalog.hpp"
#include "json/reader.hpp"
#include "net/status.hpp"

namespace qf::ddragon {

namespace asio = boost::asio;
using Body = std::expected<std::string, DdragonError>;

asio::awaitable<Body> fetch_body(std::shared_ptr<net::HttpClient> client, std::string url) {
    auto response = co_await client->get(url);
    // The status is judged before the body: a refusal whose body then breaks is still a refusal.
    const std::optional<unsigned> status =
        response ? std::optional(response->status) : response.error().status;
    if (status && !net::is_success_status(*status))
        co_return std::unexpected(
            DdragonError::unreachable(net::status_text(*status) + " for " + url));
    // At this point either the status was 2xx or there was none at all. A failure here is
    // therefore a transport problem, such as a time-out or an oversized body, and is described by
    // the client's own text.
    if (!response) co_return std::unexpected(DdragonError::unreachable(describe(response.error())));
    co_return std::move(response->body);
}

std::expected<std::string, DdragonError> first_version(std::string_view versions_json) {
    json::Reader r(versions_json);
    std::optional<std::string> first;
    // Every element must be a string, or the whole document fails. Only the first is kept, but
    // later elements are still read, so ["a", 3] fails even though "a" was already found.
    auto read = r.read_array(json::expecting::sequence, [&]() -> json::ReadResult<void> {
        auto version = r.read_string();
        if (!version) return std::unexpected(std::move(version.error()));
        if (!first) first = std::move(*version);
        return {};
    });
    // finish runs only after a well-formed array, so text after the closing ] is reported as
    // trailing characters.
    if (read) read = r.finish();
    if (!read)
        return std::unexpected(
            DdragonError::unreadable("versions.json: " + json::describe_read_error(read.error())));
    // An empty array [] parses without error but leaves first unset.
    if (!first) return std::unexpected(DdragonError::unreadable("versions.json was empty"));
    return std::move(*first);
}

asio::awaitable<std::expected<DdragonCatalog, DdragonError>> load_catalog(
    std::shared_ptr<net::HttpClient> client, std::string origin) {
    auto versions = co_await fetch_body(client, origin + "/api/versions.json");
    if (!versions) co_return std::unexpected(std::move(versions.error()));
    auto version = first_version(*versions);
    if (!version) co_return std::unexpected(std::move(version.error()));

    // With origin O and version V this gives "O/cdn/V/data/en_US", the prefix of each of the three
    // document URLs.
    const auto prefix = fmt::format("{}/cdn/{}/data/en_US", origin, *version);
    // The three run side by side on this task's executor; none is cancelled when another fails.
    const auto executor = co_await asio::this_coro::executor;
    auto champion =
        asio::co_spawn(executor, fetch_body(client, prefix + "/champion.json"), asio::deferred);
    auto summoner =
        asio::co_spawn(executor, fetch_body(client, prefix + "/summoner.json"), asio::deferred);
    auto runes = asio::co_spawn(executor, fetch_body(client, prefix + "/runesReforged.json"),
                                asio::deferred);
    auto group = asio::experimental::make_parallel_group(std::move(champion), std::move(summoner),
                                                         std::move(runes));
    // order is the completion order, which is not used here. Each spawned task yields an exception
    // pointer followed by its Body, in the order the group was built.
    auto [order, champion_thrown, champion_body, summoner_thrown, summoner_body, runes_thrown,
          runes_body] =
        co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    // An exception from any fetch is rethrown before any error value is looked at.
    for (const auto& thrown : {champion_thrown, summoner_thrown, runes_thrown})
        if (thrown) std::rethrow_exception(thrown);

    // The bodies are checked in champion, summoner, runes order, so a champion failure is the one
    // reported even if the runes fetch failed first. build_catalog sees the documents only when
    // all three bodies arrived.
    for (auto* body : {&champion_body, &summoner_body, &runes_body})
        if (!*body) co_return std::unexpected(std::move(body->error()));
    co_return build_catalog(std::move(*version), *champion_body, *summoner_body, *runes_body);
}

}  // namespace qf::ddragon
