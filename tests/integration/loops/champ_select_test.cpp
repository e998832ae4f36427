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

}  // namespace
}  // namespace qf::test
