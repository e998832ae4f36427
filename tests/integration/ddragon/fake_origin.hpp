#pragma once
// A Data Dragon origin on loopback: versions.json written here, the documents of one version
// from the real fixtures (English champion.json and runesReforged.json of 15.22.1, the Korean
// summoner.json of 16.4.1), each of which can be replaced by another answer. Counts requests.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "loopback_server.hpp"

namespace qf::ddragon::test {

// The Korean runes, for non-ASCII names.
std::string korean_runes();

class FakeOrigin {
public:
    // Serves the documents under "/cdn/<version>/data/en_US/" and lists `version` first.
    explicit FakeOrigin(std::string version = "15.22.1");
    ~FakeOrigin();

    // http://127.0.0.1:<port>, no trailing slash.
    std::string url() const;

    // Answers `document` ("versions.json", "champion.json", "summoner.json",
    // "runesReforged.json") with `reply`, for the next request only when `once`.
    void answer(std::string document, net::test::Reply reply, bool once = true);
    void answer_body(std::string document, std::string body, bool once = true);

    // Requests seen for a document, and for all paths.
    std::size_t requests(std::string_view document) const;
    std::size_t requests() const;
    std::vector<std::string> targets() const;

    // Stops listening; later requests cannot connect.
    void stop();

private:
    struct Override {
        net::test::Reply reply;
        bool once;
    };
    net::test::Reply handle(const net::test::SeenRequest& request);

    std::string version_;
    mutable std::mutex mutex_;
    std::map<std::string, Override, std::less<>> overrides_;
    std::map<std::string, std::size_t, std::less<>> seen_;
    std::size_t total_seen_ = 0;
    std::unique_ptr<net::test::HttpServer> server_;
    std::string url_;
};

}  // namespace qf::ddragon::test
