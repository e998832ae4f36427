// The champion-select loop end to end: League client statuses in, "lcu:status", "live:build"
// and "lcu:suggestions" out, in order, with `client_status` answering the newest status.
#include "advice_payloads.hpp"
#include "loops_fixture.hpp"

namespace qf::test {
namespace {

const std::vector<std::string> champ_select_events{"lcu:status", "live:build", "lcu:suggestions"};

constexpr std::uint32_t ahri = 103, irelia = 39, zed = 238, talon = 91, darius = 122;
constexpr std::uint32_t zaahen = 904;  // no tags

bj::value status(bj::object fields) { return fields; }

bj::value comp(std::vector<std::uint32_t> ally, std::vector<std::uint32_t> enemy) {
    return {
        {"event", "compChanged"}, {"ally", bj::value_from(ally)}, {"enemy", bj::value_from(enemy)}};
}

bj::value locked(std::uint32_t id, std::string_view key, std::string_view position) {
    return {{"event", "locked"},
            {"championId", id},
            {"championKey", key},
            {"assignedPosition", position}};
}

TEST_F(LoopsTest, ChampionSelectEventsFollowEachStatusInOrder) {
    write_build("Ahri", "middle", core_build);
    start("http://127.0.0.1:9");
    expect_events(champ_select_events, {{"lcu:status", status({{"event", "clientConnected"}})}});
    expect_client_status(status({{"event", "clientConnected"}}));
    lcu_->wait_subscribed();

    // A composition before any lock: nothing but the statuses.
    session({{0, "middle"}, {irelia}}, {{zed}, {talon}, {darius}}, "Create");
    expect_events(champ_select_events, {{"lcu:status", status({{"event", "entered"}})},
                                        {"lcu:status", comp({0, irelia}, {zed, talon, darius})}});
    expect_client_status(comp({0, irelia}, {zed, talon, darius}));

    // The lock: its status, the build, then the advice with the composition known so far; the
    // new composition brings its own advice.
    const auto advice = ahri_threat_advice();
    session({{ahri, "middle"}, {irelia}}, {{zed}, {talon}, {darius}});
    expect_events(champ_select_events,
                  {{"lcu:status", locked(ahri, "Ahri", "middle")},
                   {"live:build", live_build("Ahri", "middle", found("Ahri", "middle", ahri))},
                   {"lcu:suggestions", advice},
                   {"lcu:status", comp({ahri, irelia}, {zed, talon, darius})},
                   {"lcu:suggestions", advice}});
    expect_client_status(comp({ahri, irelia}, {zed, talon, darius}));

    // A second lock right after: looked up again. Without a position the provider is asked for
    // the role, and the build files name none.
    session({{ahri, ""}, {irelia}}, {{zed}, {talon}, {darius}});
    expect_events(champ_select_events,
                  {{"lcu:status", locked(ahri, "Ahri", "")},
                   {"live:build", failed_build("Ahri", "", "unknown role: \"\"")},
                   {"lcu:suggestions", advice}});
    session({{ahri, "middle"}, {irelia}}, {{zed}, {talon}, {darius}});
    expect_events(champ_select_events,
                  {{"lcu:status", locked(ahri, "Ahri", "middle")},
                   {"live:build", live_build("Ahri", "middle", found("Ahri", "middle", ahri))},
                   {"lcu:suggestions", advice}});

    // A champion without tags: its build, but no advice.
    write_build("Zaahen", "top", core_build);
    session({{zaahen, "top"}, {irelia}}, {{zed}, {talon}, {darius}});
    session_ends();
    expect_events(champ_select_events,
                  {{"lcu:status", locked(zaahen, "Zaahen", "top")},
                   {"live:build", live_build("Zaahen", "top", found("Zaahen", "top", zaahen))},
                   {"lcu:status", comp({zaahen, irelia}, {zed, talon, darius})},
                   {"lcu:status", status({{"event", "left"}})}});
    expect_client_status(status({{"event", "left"}}));
}

TEST_F(LoopsTest, StatusesKeepComingWhileTheBuildLookupsHostDoesNotResolve) {
    // OP.GG's host name never answers. The League client closes every connection after its
    // answer, so each champion key is fetched over a new connection to 127.0.0.1.
    start("http://127.0.0.1:9", {"--hang-lookup", "opgg.hang.test"},
          R"({"provider":"opgg","opgg":{"endpoint":"https://opgg.hang.test/mcp","timeoutSecs":1}})",
          {.keep_alive = false});
    expect_events({"lcu:status"}, {{"lcu:status", status({{"event", "clientConnected"}})}});
    lcu_->wait_subscribed();

    // A lock, a swap while the lock's lookup still waits for the name, then the end.
    session({{0, "middle"}}, {{zed}}, "Create");
    session({{ahri, "middle"}}, {{zed}});
    expect_events({"lcu:status"}, {{"lcu:status", status({{"event", "entered"}})},
                                   {"lcu:status", comp({0}, {zed})},
                                   {"lcu:status", locked(ahri, "Ahri", "middle")}});
    session({{irelia, "top"}}, {{zed}});
    session_ends();
    expect_events({"lcu:status"}, {{"lcu:status", comp({ahri}, {zed})},
                                   {"lcu:status", locked(irelia, "Irelia", "top")},
                                   {"lcu:status", comp({irelia}, {zed})},
                                   {"lcu:status", status({{"event", "left"}})}});
    expect_client_status(status({{"event", "left"}}));

    // Each lock's lookup ran out of time while the name was being looked up.
    std::vector<bj::value> builds;
    for (const auto& line : harness_->lines()) {
        if (const auto* event = line.if_contains("event"); event && *event == "live:build")
            builds.push_back(line.at("payload"));
    }
    ASSERT_EQ(builds.size(), 2u);
    for (const auto& build : builds) {
        EXPECT_EQ(build.at("lookup"), nullptr);
        EXPECT_NE(std::string(build.at("error").as_string())
                      .find("could not resolve opgg.hang.test within 1 s"),
                  std::string::npos)
            << build;
    }
    EXPECT_EQ(harness_->err().find("is not answering"), std::string::npos) << harness_->err();
}

}  // namespace
}  // namespace qf::test
