/*
 * Checks that NewestEvents keeps only the newest event of each kind, in the order in which those
 * newest events were recorded. Each case goes through replay, which records its name and payload
 * pairs into a fresh NewestEvents and reads events() back as pairs. The cases define a kind as the
 * event name alone, unless the payload is a JSON object whose "event" member is a string; in that
 * case the name and that tag together form the kind. Payloads that are not JSON or not objects
 * fall back to the name alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/newest_events.hpp"

namespace qf::shell {
namespace {

using Sent = std::vector<std::pair<std::string, std::string>>;

// A new NewestEvents is made on every call, so no case sees events left from another, and the
// output keeps the order of events(), which the expectations compare.
Sent replay(const Sent& sent) {
    NewestEvents newest;
    for (const auto& [name, payload] : sent) newest.record({name, payload});
    Sent out;
    for (const auto& e : newest.events()) out.emplace_back(e.name, e.payload_json);
    return out;
}

struct Case {
    const char* what;
    Sent sent;
    Sent replayed;
};

TEST(NewestEvents, TheNewestOfEachKindInTheOrderTheyWereSent) {
    // In the game case, noGame, playing at 10, playing at 40, noGame leaves two kinds: playing at
    // 40 replaces playing at 10, and the last noGame replaces the first and moves behind it. The
    // result is playing at 40, then noGame.
    const Case cases[] = {
        {"nothing sent", {}, {}},
        {"one name: the newest stands for the older",
         {{"live:build", R"({"championKey":"Ahri"})"}, {"live:build", R"({"championKey":"Zyra"})"}},
         {{"live:build", R"({"championKey":"Zyra"})"}}},
        {"a newer event of a name moves behind the others",
         {{"a", "1"}, {"b", "1"}, {"a", "2"}, {"c", "1"}},
         {{"b", "1"}, {"a", "2"}, {"c", "1"}}},
        {"a lock and the change of the teams after it are two kinds",
         {{"lcu:status", R"({"event":"entered"})"},
          {"lcu:status", R"({"event":"locked","championKey":"Zyra"})"},
          {"lcu:status", R"({"event":"compChanged","ally":[143],"enemy":[]})"},
          {"live:build", R"({"championKey":"Zyra"})"},
          {"lcu:status", R"({"event":"compChanged","ally":[143],"enemy":[99]})"}},
         {{"lcu:status", R"({"event":"entered"})"},
          {"lcu:status", R"({"event":"locked","championKey":"Zyra"})"},
          {"live:build", R"({"championKey":"Zyra"})"},
          {"lcu:status", R"({"event":"compChanged","ally":[143],"enemy":[99]})"}}},
        {"a game and its end",
         {{"game:state", R"({"event":"noGame"})"},
          {"game:state", R"({"event":"playing","gameTime":10})"},
          {"game:state", R"({"event":"playing","gameTime":40})"},
          {"game:state", R"({"event":"noGame"})"}},
         {{"game:state", R"({"event":"playing","gameTime":40})"},
          {"game:state", R"({"event":"noGame"})"}}},
        {"the same tag under two names is two kinds",
         {{"a", R"({"event":"x"})"}, {"b", R"({"event":"x"})"}},
         {{"a", R"({"event":"x"})"}, {"b", R"({"event":"x"})"}}},
        {"no text tag, or no JSON object, counts by its name alone",
         {{"a", R"({"event":1})"}, {"a", "null"}, {"a", "not json"}, {"a", R"(["event"])"}},
         {{"a", R"(["event"])"}}},
        {"a tagged and an untagged payload of one name are two kinds",
         {{"a", R"({"event":"x"})"}, {"a", R"({"other":"x"})"}},
         {{"a", R"({"event":"x"})"}, {"a", R"({"other":"x"})"}}},
    };
    // c.what labels a failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(replay(c.sent), c.replayed) << c.what;
}

}  // namespace
}  // namespace qf::shell
