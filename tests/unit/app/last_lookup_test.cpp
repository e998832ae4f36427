/*
 * Tests LastLookup through remember_lookup and forget_lookup. The record holds one (champion key,
 * position, opponent) triple: remember returns true and stores the triple when it differs from the
 * held one, returns false on a repeat, and forget clears the record. Each case replays its steps
 * inside one coroutine and compares the answers it collects.
 */
#include <gtest/gtest.h>

#include "app/last_lookup.hpp"
#include "support.hpp"

namespace qf::test {
namespace {

struct Step {
    std::string_view op;  // "remember" or "forget"
    std::string_view champion_key = {};
    std::string_view position = {};
    std::optional<std::string_view> opponent = {};
    bool answer = false;  // of remember
};

// Steps run in order against one LastLookup. Forget steps add no answer, so the answers line up
// only with the remember steps.
boost::asio::awaitable<std::vector<bool>> play(LastLookup& last, std::vector<Step> steps) {
    std::vector<bool> answers;
    for (const auto& step : steps) {
        if (step.op == "forget") {
            co_await forget_lookup(last);
            continue;
        }
        answers.push_back(
            co_await remember_lookup(last, step.champion_key, step.position, step.opponent));
    }
    co_return answers;
}

TEST(LastLookup, RemembersTriplesAndForgets) {
    using std::nullopt;
    // An absent opponent and an empty one count as different triples, and so do keys that differ
    // only in case. Because only the last triple is held, returning to an earlier one answers
    // true.
    const struct {
        std::string_view name;
        std::vector<Step> steps;
    } cases[] = {
        {"same triple twice",
         {{"remember", "Ahri", "middle", nullopt, true},
          {"remember", "Ahri", "middle", nullopt, false}}},
        {"an absent opponent differs from a present one",
         {{"remember", "Ahri", "middle", "Zed", true},
          {"remember", "Ahri", "middle", nullopt, true},
          {"remember", "Ahri", "middle", "", true},
          {"remember", "Ahri", "middle", "", false}}},
        {"position and key compared byte for byte",
         {{"remember", "Ahri", "middle", nullopt, true},
          {"remember", "Ahri", "Middle", nullopt, true},
          {"remember", "ahri", "Middle", nullopt, true},
          {"remember", "ahri", "Middle", nullopt, false}}},
        {"only the last triple is kept",
         {{"remember", "Ahri", "middle", nullopt, true},
          {"remember", "Zed", "middle", "Ahri", true},
          {"remember", "Ahri", "middle", nullopt, true}}},
        {"forget lets the same triple through again",
         {{"remember", "Ahri", "", nullopt, true},
          {"forget"},
          {"remember", "Ahri", "", nullopt, true},
          {"remember", "Ahri", "", nullopt, false}}},
        {"forget on an empty record", {{"forget"}, {"remember", "Ahri", "top", nullopt, true}}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty record; the expected list is the answer field of every
        // remember step, in order.
        LastLookup last;
        std::vector<bool> expected;
        for (const auto& step : c.steps)
            if (step.op == "remember") expected.push_back(step.answer);
        EXPECT_EQ(run_task(play(last, c.steps)), expected) << c.name;
    }
}

}  // namespace
}  // namespace qf::test
