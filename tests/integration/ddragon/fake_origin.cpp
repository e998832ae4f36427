/*
 * Serves Data Dragon documents from a loopback HTTP server. Fixtures are read once into a static
 * map. Each request is matched to a document name and counted, then answered from that document's
 * override if one is set, otherwise from the fixture or a generated versions list. The handler and
 * the test's calls share the override and count maps under one mutex.
 */
#include "fake_origin.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qf::ddragon::test {
namespace {

// Reads the whole file as bytes; a missing fixture throws rather than giving an empty body.
std::string fixture(const std::string& path) {
    std::ifstream in(std::string(QF_FIXTURES) + "/ddragon/" + path, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const std::map<std::string, std::string, std::less<>>& documents() {
    static const std::map<std::string, std::string, std::less<>> texts{
        {"champion.json", fixture("15.22.1_en_US/champion.json")},
        {"summoner.json", fixture("16.4.1_ko_KR/summoner.json")},
        {"runesReforged.json", fixture("15.22.1_en_US/runesReforged.json")},
    };
    return texts;
}

net::test::Reply json_reply(std::string body) {
    return {.headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
}

}  // namespace

std::string korean_runes() { return fixture("16.4.1_ko_KR/runesReforged.json"); }

FakeOrigin::FakeOrigin(std::string version) : version_(std::move(version)) {
    // Fills the static map now, so a missing fixture throws from this constructor rather than
    // inside a request.
    documents();  // read before serving
    server_ = std::make_unique<net::test::HttpServer>(
        [this](const net::test::SeenRequest& request) { return handle(request); });
    url_ = server_->url("");
}

FakeOrigin::~FakeOrigin() { stop(); }

std::string FakeOrigin::url() const { return url_; }

void FakeOrigin::answer(std::string document, net::test::Reply reply, bool once) {
    std::lock_guard lock(mutex_);
    // A new answer for the same document replaces the old one, its once flag included.
    overrides_.insert_or_assign(std::move(document), Override{std::move(reply), once});
}

void FakeOrigin::answer_body(std::string document, std::string body, bool once) {
    answer(std::move(document), json_reply(std::move(body)), once);
}

std::size_t FakeOrigin::requests(std::string_view document) const {
    std::lock_guard lock(mutex_);
    const auto it = seen_.find(document);
    return it == seen_.end() ? 0 : it->second;
}

std::size_t FakeOrigin::requests() const {
    std::lock_guard lock(mutex_);
    return total_seen_;
}

std::vector<std::string> FakeOrigin::targets() const {
    std::vector<std::string> out;
    if (!server_) return out;
    for (const auto& request : server_->requests()) out.push_back(request.target);
    return out;
}

void FakeOrigin::stop() { server_.reset(); }

net::test::Reply FakeOrigin::handle(const net::test::SeenRequest& request) {
    const std::string_view target = request.target;
    // Only this version's en_US paths match: with "15.22.1",
    // "/cdn/15.22.1/data/en_US/champion.json" is champion.json, while another version or locale
    // gets 404.
    const std::string data_prefix = "/cdn/" + version_ + "/data/en_US/";
    std::string document;
    if (target == "/api/versions.json") {
        document = "versions.json";
    } else if (target.starts_with(data_prefix) &&
               documents().contains(target.substr(data_prefix.size()))) {
        document = std::string(target.substr(data_prefix.size()));
    }

    std::lock_guard lock(mutex_);
    ++total_seen_;
    // Every request raises the total, but only GETs of known documents count per document; the
    // rest get 404 and never reach an override.
    if (document.empty() || request.method != "GET") return {.status = 404, .body = "Not Found"};
    ++seen_[document];
    if (const auto it = overrides_.find(document); it != overrides_.end()) {
        auto reply = it->second.reply;
        // A once override is removed after its first use, so the following request gets the
        // fixture again.
        if (it->second.once) overrides_.erase(it);
        return reply;
    }
    if (document == "versions.json")
        return json_reply("[\"" + version_ + "\",\"15.21.1\",\"lolpatch_3.7\"]");
    return json_reply(documents().at(document));
}

}  // namespace qf::ddragon::test
