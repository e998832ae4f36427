#pragma once
// The whole program on the headless shell (quillforge-harness) against the fake League client
// and the build-file provider on a temporary tree, so that every lookup is deterministic.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/json.hpp>

#include "harness_env.hpp"
#include "harness_session.hpp"
#include "lcu_peer.hpp"
#include "live_build_payloads.hpp"

namespace qf::test {

namespace bj = boost::json;
namespace fs = std::filesystem;
using lcu::test::FakeLeagueClient;
using lcu::test::TempDir;
using lcu::test::TestCertificates;
using lcu::test::write_whole;

struct Seat {
    std::uint32_t champion_id = 0;
    std::string position = {};
};

class LoopsTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!harness_) return;
        // The end of the input ends the whole program cleanly.
        EXPECT_EQ(harness_->finish(), 0) << harness_->err();
    }

    // A build file for the provider: `<root>/<key>/<role>.json`.
    void write_build(std::string_view key, std::string_view role, std::string_view text) {
        fs::create_directories(dir_ / "builds" / std::string(key));
        write_whole(dir_ / "builds" / std::string(key) / (std::string(role) + ".json"), text);
    }

    // Starts the fake League client and the harness, which connects to it. The provider is the
    // build-file one on the test's tree unless `providers` (the text of providers.json) says.
    void start(std::string live_url, std::vector<std::string> extra_args = {},
               std::optional<std::string> providers = std::nullopt,
               FakeLeagueClient::Options client = {}) {
        client.cert = certs_.server_cert;
        client.key = certs_.server_key;
        lcu_.emplace(std::move(client));
        fs::create_directories(dir_ / "League");
        write_whole(dir_ / "League" / "lockfile",
                    lcu::test::lockfile_text(lcu_->port(), lockfile_password_));
        fs::create_directories(dir_ / "config" / "com.quillforge.desktop");
        write_whole(dir_ / "config" / "com.quillforge.desktop" / "providers.json",
                    providers.value_or(R"({"provider":"riot","riot":{"dataRoot":")" +
                                       (dir_ / "builds").string() + R"("}})"));
        fs::create_directories(dir_ / "builds");
        auto env = harness_env(dir_.path(), dir_ / "League" / "lockfile");
        env["QUILLFORGE_LOCAL_CA"] = certs_.ca.string();
        std::vector<std::string> args{"--live-url",      std::move(live_url), "--pause",
                                      "lcu-retry=50",    "--pause",           "lcu-reconnect=50",
                                      "--pause",         "live-no-game=50",   "--pause",
                                      "live-in-game=50", "--pause",           "live-dead=50"};
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        harness_.emplace(env, args, dir_.path());
    }

    // A champion select session frame: the player in cell 0 (the first ally seat).
    void session(std::vector<Seat> allies, std::vector<Seat> enemies,
                 std::string_view type = "Update") {
        bj::array my_team, their_team;
        std::int64_t cell = 0;
        for (const auto& seat : allies)
            my_team.push_back({{"cellId", cell++},
                               {"championId", seat.champion_id},
                               {"assignedPosition", seat.position}});
        for (const auto& seat : enemies)
            their_team.push_back({{"cellId", cell++}, {"championId", seat.champion_id}});
        lcu_->command({{"cmd", "event"},
                       {"uri", "/lol-champ-select/v1/session"},
                       {"eventType", type},
                       {"data",
                        {{"localPlayerCellId", 0},
                         {"myTeam", std::move(my_team)},
                         {"theirTeam", std::move(their_team)},
                         {"timer", {{"phase", "BAN_PICK"}}}}}});
    }
    void session_ends() {
        lcu_->command({{"cmd", "event"},
                       {"uri", "/lol-champ-select/v1/session"},
                       {"eventType", "Delete"},
                       {"data", nullptr}});
    }

    // The player, alone, locks `key` (`id`) for `role` in a new champion select: its statuses
    // and the lock's "live:build" `build` arrive in order.
    void locks_alone(std::uint32_t id, std::string_view key, std::string_view role,
                     const bj::value& build) {
        lcu_->wait_subscribed();
        session({{id, std::string(role)}}, {}, "Create");
        expect_events(
            {"lcu:status", "live:build"},
            {{"lcu:status", {{"event", "entered"}}},
             {"lcu:status",
              {{"event", "locked"},
               {"championId", id},
               {"championKey", key},
               {"assignedPosition", role}}},
             {"live:build", build},
             {"lcu:status", {{"event", "compChanged"}, {"ally", {id}}, {"enemy", bj::array()}}}});
    }

    // The player, alone, locks Ahri for the middle lane and champion select ends: its statuses
    // and the lock's "live:build" `build` arrive in order.
    void ahri_locks_and_leaves(const bj::value& build) {
        locks_alone(103, "Ahri", "middle", build);
        session_ends();
        expect_events({"lcu:status"}, {{"lcu:status", {{"event", "left"}}}});
    }

    // The next events among `names`, in order, each compared with its payload.
    void expect_events(const std::vector<std::string>& names,
                       const std::vector<std::pair<std::string, bj::value>>& expected) {
        for (const auto& [name, payload] : expected) {
            auto line = harness_->next([&](const bj::object& o) {
                const auto* event = o.if_contains("event");
                if (!event || !event->is_string()) return false;
                for (const auto& n : names)
                    if (event->as_string() == n) return true;
                return false;
            });
            ASSERT_TRUE(line) << "no event; expected " << name << " " << payload << "\n"
                              << harness_->err();
            EXPECT_EQ(std::string(line->at("event").as_string()), name) << line->at("payload");
            EXPECT_EQ(line->at("payload"), payload) << name;
        }
    }

    // `client_status` answers `status` now.
    void expect_client_status(const bj::value& status) {
        const auto id = ++request_id_;
        harness_->send({{"id", id}, {"cmd", "client_status"}});
        const auto reply = harness_->reply(id);
        ASSERT_TRUE(reply) << harness_->err();
        EXPECT_EQ(reply->at("ok"), status);
    }

    static bj::value found(std::string_view key, std::string_view role,
                           std::optional<std::uint32_t> id = std::nullopt) {
        bj::object champion{{"key", key}, {"name", key}};
        if (id) champion["id"] = *id;
        return {{"status", "found"},
                {"champion", std::move(champion)},
                {"role", role},
                {"source", {{"providerLabel", "quillforge"}}},
                {"items", {{"core", {{{"items", bj::array()}}}}}},
                {"skills", bj::object()}};
    }
    static bj::value live_build(std::string_view key, std::string_view position, bj::value lookup,
                                bool inferred = false) {
        return {{"championKey", key},
                {"position", position},
                {"inferredRole", inferred},
                {"lookup", std::move(lookup)},
                {"error", nullptr}};
    }

    // What `start` writes: the lockfile's password, and providers.json (empty: the build files).
    std::string lockfile_password_ = "test-password";

    TempDir dir_;
    TestCertificates certs_{dir_.path()};
    std::optional<FakeLeagueClient> lcu_;
    std::optional<HarnessSession> harness_;
    std::int64_t request_id_ = 0;
};

inline constexpr std::string_view core_build = R"({"items":{"core":[{}]}})";

}  // namespace qf::test
