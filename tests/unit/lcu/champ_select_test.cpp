/*
 * Tests the champion-select tracker. compare_champ_select_session compares each session snapshot
 * with the state held in a ChampSelectTracker and returns the events to report. leave_champ_select
 * resets that state. handle_champ_select_session turns the same events into LcuStatus values and
 * sends them on a channel. The table tests feed a sequence of sessions into one tracker, so each
 * step's expected events depend on what earlier steps left stored. The coroutine tests run on a
 * local io_context, and the client's champion-key cache is filled by hand.
 */
#include <gtest/gtest.h>

#include <span>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "lcu/champ_select.hpp"

namespace qf::lcu {
namespace {

using Event = ChampSelectEvent::Value;
using Events = std::vector<Event>;
using Entered = ChampSelectEvent::Entered;
using Unreadable = ChampSelectEvent::Unreadable;
using Locked = ChampSelectEvent::Locked;
using CompChanged = ChampSelectEvent::CompChanged;

// Each row is {cell, champion id, position}, and champion id 0 means the row has picked nothing
// yet. The last brace wraps the phase string, which defaults to "BAN_PICK".
ChampSelectSession session(std::int64_t own_cell, std::vector<TeamMember> mine,
                           std::vector<TeamMember> theirs = {}, std::string phase = "BAN_PICK") {
    return {own_cell, std::move(mine), std::move(theirs), {std::move(phase)}};
}

struct Step {
    const char* what;
    ChampSelectSession session;
    Events expected;
};

// One tracker lives across all steps, so an empty expected list in a later step asserts that the
// tracker remembered an earlier report. The step's label is printed when a comparison fails.
void run_steps(std::span<const Step> steps) {
    ChampSelectTracker tracker;
    for (const auto& step : steps)
        EXPECT_EQ(compare_champ_select_session(tracker, step.session), step.expected) << step.what;
}

// Entered comes only with the first snapshot. A lock is the own row's champion and position, and
// it is reported again when only the position changes. The composition lists allied ids in row
// order, keeping 0 for empty rows, then enemy ids, so reordering allies counts as a change. A
// snapshot with every id at 0 reports nothing and keeps the stored composition, so restoring the
// previous ids is no change.
TEST(ChampSelectCompare, EnteredLockedAndComposition) {
    const Step steps[] = {
        {"first session, otherwise empty", session(0, {}, {}, ""), {Entered{}}},
        {"the same again", session(0, {}, {}, ""), {}},
        {"own row without champion, all ids zero",
         session(2, {{1, 0, "top"}, {2, 0, "middle"}, {3, 0, ""}}),
         {}},
        {"own row picks 157",
         session(2, {{1, 84, "top"}, {2, 157, "middle"}, {3, 0, ""}}),
         {Locked{"middle", 157}, CompChanged{{84, 157, 0}, {}}}},
        {"identical", session(2, {{1, 84, "top"}, {2, 157, "middle"}, {3, 0, ""}}), {}},
        {"same champion, another position",
         session(2, {{1, 84, "top"}, {2, 157, "bottom"}, {3, 0, ""}}),
         {Locked{"bottom", 157}}},
        {"an enemy appears",
         session(2, {{1, 84, "top"}, {2, 157, "bottom"}, {3, 0, ""}}, {{7, 266, ""}}),
         {CompChanged{{84, 157, 0}, {266}}}},
        {"ally order changes",
         session(2, {{3, 0, ""}, {2, 157, "bottom"}, {1, 84, "top"}}, {{7, 266, ""}}),
         {CompChanged{{0, 157, 84}, {266}}}},
        {"every id back to zero keeps the last composition",
         session(2, {{3, 0, ""}, {2, 0, "bottom"}, {1, 0, "top"}}, {{7, 0, ""}}),
         {}},
        {"the last composition again is no change",
         session(2, {{3, 0, ""}, {2, 157, "bottom"}, {1, 84, "top"}}, {{7, 266, ""}}),
         {}},
    };
    run_steps(steps);
}

// Unreadable is reported once and then stays silent until a readable session arrives. A team
// without the player's row after a no-team report stays silent, and its lock and composition are
// ignored. The lower-case "ban_pick" with no team counts as readable, so the phase check is
// case-sensitive; it re-arms the report, and the next missing row is reported. PLANNING with no
// team is reported again.
TEST(ChampSelectCompare, UnreadableIsReportedOnceUntilAReadableSession) {
    const Step steps[] = {
        {"running phase, no team",
         session(1, {}, {}, "BAN_PICK"),
         {Entered{}, Unreadable{no_team_reason}}},
        {"still no team", session(1, {}, {}, "FINALIZATION"), {}},
        {"team without the player's row, lock and comp ignored",
         session(1, {{5, 84, "top"}}, {{6, 1, ""}}),
         {}},
        {"lower-case phase with no team is readable", session(1, {}, {}, "ban_pick"), {}},
        {"now the missing row is reported",
         session(1, {{5, 84, "top"}}),
         {Unreadable{no_player_row_reason}}},
        {"readable with a lock",
         session(5, {{5, 84, "top"}}),
         {Locked{"top", 84}, CompChanged{{84}, {}}}},
        {"planning with no team", session(5, {}, {}, "PLANNING"), {Unreadable{no_team_reason}}},
    };
    run_steps(steps);
}

// The own row has no champion, so no lock is reported. The composition is still reported because
// an ally holds a nonzero id, and the enemy row with id 0 contributes a 0.
TEST(ChampSelectCompare, RealSessionWithAnAllyLocked) {
    ChampSelectTracker tracker;
    // Custom game, BAN_PICK: own row 0 without champion, ally 1 on Irelia (39), one enemy cell.
    const auto s = session(0, {{0, 0, ""}, {1, 39, ""}}, {{2, 0, ""}});
    EXPECT_EQ(compare_champ_select_session(tracker, s),
              (Events{Entered{}, CompChanged{{0, 39}, {0}}}));
}

// Leave returns Left only when the tracker was in champion select, but it clears the stored lock
// and composition in both cases.
TEST(LeaveChampSelect, LeftOnlyWhenInChampSelectAndAlwaysClears) {
    ChampSelectTracker tracker;
    tracker.last_lock = ChampSelectTracker::Lock{"top", 1};
    tracker.last_composition = ChampSelectTracker::Composition{{1}, {}};
    EXPECT_EQ(leave_champ_select(tracker), std::nullopt);
    EXPECT_FALSE(tracker.last_lock || tracker.last_composition);

    // This marks the tracker as in champion select, which the second leave needs to return Left.
    compare_champ_select_session(tracker, session(0, {{0, 1, "top"}}));
    tracker.unreadable_reported = true;
    EXPECT_EQ(leave_champ_select(tracker), LcuStatus(LcuStatus::Left{}));
    EXPECT_FALSE(tracker.in_champ_select || tracker.unreadable_reported || tracker.last_lock ||
                 tracker.last_composition);
    // A new champion select is entered again and its lock reported again.
    EXPECT_EQ(compare_champ_select_session(tracker, session(0, {{0, 1, "top"}})),
              (Events{Entered{}, Locked{"top", 1}, CompChanged{{1}, {}}}));
}

// A known champion costs no request: the cached key is used (the client points nowhere).
TEST(HandleChampSelectSession, SendsStatusesInOrderWithACachedKey) {
    boost::asio::io_context io;
    auto client = make_lcu_client(io.get_executor(), Lockfile{1, 1, "pw", "https"});
    ASSERT_TRUE(client.has_value());
    // Caching the name for id 103 lets the Locked status carry "Ahri" without a request.
    client->champion_keys->keys[103] = "Ahri";
    auto [tx, rx] = runtime::make_channel<LcuStatus>(lcu_events_capacity);
    ChampSelectTracker tracker;
    std::optional<runtime::Delivery> handled;
    std::vector<LcuStatus> received;
    // The statuses wait in the channel's buffer until the coroutine drains them after handle
    // returns.
    const auto s = session(4, {{4, 103, "middle"}, {5, 84, ""}}, {{9, 266, ""}});
    boost::asio::co_spawn(
        io,
        [&, &tx = tx, &rx = rx]() -> boost::asio::awaitable<void> {
            handled = co_await handle_champ_select_session(*client, tracker, s, tx);
            while (rx.capacity() > 0) {
                auto status = co_await rx.receive();
                received.push_back(std::move(*status));
                // Stopping at three, after Entered, Locked and CompChanged, lets the coroutine
                // finish so io.run returns.
                if (received.size() == 3) break;
            }
        },
        boost::asio::detached);
    io.run();
    EXPECT_EQ(handled, runtime::Delivery::delivered);
    EXPECT_EQ(received, (std::vector<LcuStatus>{LcuStatus::Entered{},
                                                LcuStatus::Locked{103, "Ahri", "middle"},
                                                LcuStatus::CompChanged{{103, 84}, {266}}}));
}

TEST(HandleChampSelectSession, StopsAtTheFirstSendWithoutReceiver) {
    boost::asio::io_context io;
    auto client = make_lcu_client(io.get_executor(), Lockfile{1, 1, "pw", "https"});
    ASSERT_TRUE(client.has_value());
    auto [tx, rx] = runtime::make_channel<LcuStatus>(lcu_events_capacity);
    { auto gone = std::move(rx); }
    ChampSelectTracker tracker;
    std::optional<runtime::Delivery> handled;
    const auto s = session(4, {{4, 103, "middle"}});
    boost::asio::co_spawn(
        io,
        [&, &tx = tx]() -> boost::asio::awaitable<void> {
            // The lock would need a request; it is never made because entered already came back.
            handled = co_await handle_champ_select_session(*client, tracker, s, tx);
        },
        boost::asio::detached);
    io.run();
    EXPECT_EQ(handled, runtime::Delivery::receiver_gone);
    // What the first step recorded stays.
    EXPECT_TRUE(tracker.in_champ_select);
    ASSERT_TRUE(tracker.last_lock.has_value());
}

}  // namespace
}  // namespace qf::lcu
