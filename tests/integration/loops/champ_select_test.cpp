// The champion-select loop end to end: League client statuses in, "lcu:status", "live:build"
// and "lcu:suggestions" out, in order, with `client_status` answering the newest status.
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

// Ahri (magic damage) against Zed, Talon and Darius: every enemy deals physical damage and two
// of them dive, Darius heals; two allies are too few for the gaps rule.
bj::value ahri_against_zed_talon_darius() {
    const std::string physical =
        "Zed, Talon and Darius deal physical damage. Zed and Talon can reach you, so the resist "
        "wants to be early rather than third.";
    const std::string healer = "Darius heals through damage. Antiheal cuts that roughly in half.";
    auto suggestion = [](std::uint32_t id, std::string_view priority, std::string_view reason) {
        return bj::value{
            {"itemId", id}, {"priority", priority}, {"reason", reason}, {"source", "rule"}};
    };
    return {{"threat",
             {suggestion(1029, "rush", physical), suggestion(2421, "rush", physical),
              suggestion(3916, "core", healer), suggestion(3165, "situational", healer)}},
            {"gaps", bj::array()},
            {"itemNames",
             {{"1029", "Cloth Armor"},
              {"2421", "Shattered Armguard"},
              {"3916", "Oblivion Orb"},
              {"3165", "Morellonomicon"}}}};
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
    const auto advice = ahri_against_zed_talon_darius();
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
