#pragma once
// Fetching the current patch's documents from Data Dragon and building the catalogue of them.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "ddragon/catalog.hpp"
#include "ddragon/error.hpp"
#include "net/http_client.hpp"

namespace qf::ddragon {

// One GET: the whole body, or Unreachable with "<code> <reason> for <url>" for a status outside
// 200-299 (also when its body then fails), else with the client's error text (time-outs and
// oversized bodies included).
boost::asio::awaitable<std::expected<std::string, DdragonError>> fetch_body(
    std::shared_ptr<net::HttpClient> client, std::string url);

// The newest version: the first text of versions.json, a JSON array of texts and nothing
// else. Used as it stands, even when empty.
std::expected<std::string, DdragonError> first_version(std::string_view versions_json);

// "<origin>/api/versions.json", then champion.json, summoner.json and runesReforged.json under
// "<origin>/cdn/<version>/data/en_US", fetched together. All three are awaited; the first
// failure in that order wins over anything wrong inside the documents.
boost::asio::awaitable<std::expected<DdragonCatalog, DdragonError>> load_catalog(
    std::shared_ptr<net::HttpClient> client, std::string origin);

}  // namespace qf::ddragon
