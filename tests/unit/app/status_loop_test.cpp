/*
 * Tests the status loop, which takes client statuses from a channel and emits each as an
 * "lcu:status" event, keeps it as the latest status and publishes a new version of the
 * client-presence watch. For a lock, it also runs a build lookup through the provider and emits a
 * "live:build" event. The fixture makes the channel and the watch in SetUp and gives the loop the
 * channel's receiver and the watch's sender. It keeps the other two ends to drive and observe the
 * loop, and shares the latest-status and last-lookup records with it. The last test checks
 * champion_select_advice directly, table-driven, without the loop.
 */
#include <gtest/gtest.h>

#include "advice_payloads.hpp"
#include "app/status_loop.hpp"
#include "support.hpp"

namespace qf::test {
namespace {

using lcu::LcuStatus;
namespace bj = boost::json;

// Each test gets a fresh loop spawned on its own headless shell, so events, records and provider
// calls never carry over between tests.
class StatusLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The channel is bounded at lcu_events_capacity; send uses try_send, so a full channel
        // shows up as a failed expectation rather than a wait.
        auto [events, receiver] = runtime::make_channel<LcuStatus>(lcu::lcu_events_capacity);
        events_.emplace(std::move(events));
        // The watch starts at false; the loop owns the sender and the test polls the receiver.
        auto [present, present_receiver] = runtime::make_watch(false);
        present_.emplace(std::move(present_receiver));
        // The loop runs on the shell's app, not the test thread, so every check after a send waits
        // for events first.
        shell_.app().spawn(run_status_loop({
            .app = shell_.app(),
            .events = std::move(receiver),
            .latest = latest_,
            .client_present = std::move(present),
            .last_lookup = last_,
            .service = std::make_shared<BuildService>(BuildService{provider_}),
        }));
    }

    // Sends the statuses and waits until `events` events have been emitted in all.
    std::vector<Event> send(std::vector<LcuStatus> statuses, std::size_t events) {
        // try_send does not wait; a refusal fails the test but the remaining statuses are still
        // tried.
        for (auto& status : statuses) EXPECT_TRUE(events_->try_send(std::move(status)));
        // The count is the running total since SetUp, not the number of new events: after four
        // events, a test that expects two more waits for 6. After the 10 s default the call
        // returns whatever has arrived, so the caller's size assertion reports the shortfall.
        return shell_.wait_for(events);
    }

    // Runs remember_lookup to its end on a separate io_context. In these tests, true means a
    // record for this key and position was made, because none was in place; false means the same
    // record already stood.
    bool remember(std::string_view key, std::string_view position) {
        return run_task(remember_lookup(*last_, key, position, std::nullopt));
    }

    // Writes the status with the production writer and parses the text back, so it compares as a
    // JSON value against the payloads that EventShell parses.
    static bj::value status_json(const LcuStatus& status) {
        json::Writer w;
        lcu::write_lcu_status(w, status);
        return bj::parse(w.text());
    }

    std::shared_ptr<ScriptedProvider> provider_ = std::make_shared<ScriptedProvider>();
    std::shared_ptr<LatestStatus> latest_ = std::make_shared<LatestStatus>();
    std::shared_ptr<LastLookup> last_ = std::make_shared<LastLookup>();
    // Optional only so it can be filled in SetUp, after the watch exists.
    std::optional<runtime::WatchReceiver<bool>> present_;
    // Members are destroyed in reverse order: events_ goes first, closing the channel and ending
    // the loop, before the shell that runs it is stopped.
    EventShell shell_;
    // Optional so a test can reset it to close the channel.
    std::optional<runtime::Sender<LcuStatus>> events_;
};

// Covers every status kind except Locked, none of which may start a lookup.
TEST_F(StatusLoopTest, EveryKindIsHeldEmittedAndPublished) {
    const struct {
        LcuStatus status;
        bool present;
        bool clears_lookup;
    } cases[] = {
        {LcuStatus::ClientOffline{{"/a/lockfile", "/b/lockfile"}}, false, true},
        {LcuStatus::LockfileUnreadable{"/a/lockfile", "not a regular file"}, true, true},
        {LcuStatus::ClientConnected{}, true, true},
        {LcuStatus::Entered{}, true, true},
        {LcuStatus::CompChanged{{103, 0}, {238}}, true, false},
        {LcuStatus::Unreadable{"champ select is running but the client sent no team"}, true, true},
        {LcuStatus::Left{}, true, false},
    };
    // A compChanged touches neither the record nor the presence value's meaning: once its event
    // is out, the status before it has been handled completely.
    const LcuStatus barrier = LcuStatus::CompChanged{{1}, {2}};
    // Running total of emitted events, raised by one for each status and each barrier.
    std::size_t emitted = 0;
    for (const auto& c : cases) {
        // The status's "event" member names the case in failure messages.
        const auto name = status_json(c.status).at("event").as_string();
        // Puts a record in place before each status, so the check at the end of the iteration can
        // see whether the status cleared it.
        remember("Ahri", "middle");  // a record in place, whatever was there
        // c.status is const and is still needed for the comparisons, so a clone is sent.
        const auto events = send({lcu::clone_lcu_status(c.status)}, ++emitted);
        ASSERT_EQ(events.size(), emitted) << name;
        EXPECT_EQ(events.back().name, "lcu:status") << name;
        EXPECT_EQ(events.back().payload, status_json(c.status)) << name;
        EXPECT_EQ(latest_->copy(), c.status) << name;
        // Every status is a new version, also one that repeats the value.
        EXPECT_TRUE(run_task(present_->changed())) << name;
        EXPECT_EQ(present_->get(), c.present) << name;

        // Waiting for the barrier's event proves the previous status was handled in full before
        // the record is probed.
        send({lcu::clone_lcu_status(barrier)}, ++emitted);
        // Consumes the version that the barrier published, so the next iteration's changed()
        // reflects only its own status.
        EXPECT_TRUE(run_task(present_->changed())) << name;
        // remember returns true only if the status forgot the record; CompChanged and Left leave
        // it in place.
        EXPECT_EQ(remember("Ahri", "middle"), c.clears_lookup) << name;
    }
    EXPECT_EQ(provider_->fetches(), 0u);
}

TEST_F(StatusLoopTest, EveryLockIsLookedUpAndAFailureIsForgotten) {
    // Only Teemo's fetch fails; Ahri's finds a build.
    provider_->errors.emplace("Teemo", ProviderError::transport("OP.GG", "timed out"));
    const LcuStatus ahri = LcuStatus::Locked{103, "Ahri", "middle"};
    // An empty position makes the loop ask the provider to infer a role; the default answer is
    // middle, hence the Teemo fetch with Role::middle below.
    const LcuStatus teemo = LcuStatus::Locked{17, "Teemo", ""};

    // The same lock twice gives two full lookups; the call list below shows two fetches.
    auto events = send({lcu::clone_lcu_status(ahri), lcu::clone_lcu_status(ahri)}, 4);
    ASSERT_EQ(names(events),
              (std::vector<std::string>{"lcu:status", "live:build", "lcu:status", "live:build"}));
    EXPECT_EQ(events[0].payload, status_json(ahri));
    EXPECT_EQ(events[1].payload, scripted_build("Ahri", "middle", "middle"));
    EXPECT_EQ(events[3].payload, events[1].payload);
    // False because the loop already recorded the successful Ahri lookup.
    EXPECT_FALSE(remember("Ahri", "middle"));  // recorded for the game-state loop

    events = send({lcu::clone_lcu_status(teemo)}, 6);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[5].payload, failed_build("Teemo", "", "OP.GG is not reachable: timed out"));
    EXPECT_TRUE(remember("Teemo", ""));  // forgotten after the failure

    using Call = ScriptedProvider::Call;
    // Per lock, inference comes before the fetch, and the locked seat's id is passed as
    // champion_id.
    EXPECT_EQ(provider_->calls(),
              (std::vector<Call>{{"fetch", "Ahri", std::nullopt, 103u, Role::middle},
                                 {"fetch", "Ahri", std::nullopt, 103u, Role::middle},
                                 {"infer", "Teemo", std::nullopt, std::nullopt, std::nullopt},
                                 {"fetch", "Teemo", std::nullopt, 17u, Role::middle}}));
}

// A status whose handling throws is logged and ends nothing: a lock still gets its "live:build",
// with the error of a lookup that ended without an answer, the lookup it had recorded is
// forgotten, and the loop takes the next status.
TEST_F(StatusLoopTest, AStatusWhoseHandlingThrowsIsFollowedByTheNext) {
    // Teemo's fetch throws std::bad_alloc inside the loop.
    provider_->throws.insert("Teemo");
    auto events = send({LcuStatus::Locked{17, "Teemo", "top"}, LcuStatus::Left{}}, 3);
    ASSERT_EQ(names(events), (std::vector<std::string>{"lcu:status", "live:build", "lcu:status"}));
    EXPECT_EQ(events[1].payload,
              failed_build("Teemo", "top", "the build lookup ended without an answer"));
    EXPECT_EQ(events[2].payload, status_json(LcuStatus::Left{}));
    // True: the record that the throwing lookup made was removed.
    EXPECT_TRUE(remember("Teemo", "top"));

    // The running total goes from 3 to 5, so the loop is still taking statuses after the throw.
    events = send({LcuStatus::Locked{103, "Ahri", "middle"}}, 5);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[4].payload, scripted_build("Ahri", "middle", "middle"));
}

// Seat id 0 reaches the provider as no id; the position is given, so the fetch is the only call.
TEST_F(StatusLoopTest, AnEmptySeatIdIsNeverHandedToTheProvider) {
    send({LcuStatus::Locked{0, "Ahri", "top"}}, 2);
    ASSERT_EQ(provider_->calls().size(), 1u);
    EXPECT_EQ(provider_->calls()[0].champion_id, std::nullopt);
}

// Closing the channel must end the loop and drop its watch sender, which the receiver sees as
// closed; the poll gives up after 500 × 10 ms = 5 s.
TEST_F(StatusLoopTest, EndsWhenTheWatcherIsGoneAndReleasesThePresenceSender) {
    send({LcuStatus::Entered{}}, 1);
    events_.reset();
    for (int i = 0; i < 500 && !present_->is_closed(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(present_->is_closed());
}

TEST(ChampionSelectAdvice, ThreatAndGapsFromTheTaggedSeats) {
    const auto store = recommend::load_tag_store();
    ASSERT_TRUE(store.has_value());
    constexpr std::uint32_t ahri = 103, irelia = 39, zed = 238, talon = 91, darius = 122, lux = 99,
                            jinx = 222, zaahen = 904;  // Zaahen has no tags
    const std::string squishy =
        "Nobody on your team can hold a front line \u2014 Ahri, Lux, Zed, Talon and Jinx are all "
        "squishy. Fights will start on top of you, so a cheap resist buys more than the same gold "
        "spent on damage.";
    // No advice (nullopt) differs from empty advice: the third case has tagged allies and yields
    // an object with empty lists.
    const struct {
        std::string_view name;
        std::uint32_t locked;
        LcuStatus::CompChanged teams;
        std::optional<bj::value> advice;
    } cases[] = {
        {"threat only",
         ahri,
         {{ahri, irelia}, {zed, 0, talon, zaahen, darius}},
         ahri_threat_advice()},
        {"five squishy allies",
         ahri,
         {{ahri, lux, zed, talon, jinx}, {0, 0}},
         bj::value{{"threat", bj::array()},
                   {"gaps",
                    {rule_suggestion(1029, "situational", squishy),
                     rule_suggestion(1033, "situational", squishy)}},
                   {"itemNames", {{"1029", "Cloth Armor"}, {"1033", "Null-Magic Mantle"}}}}},
        {"three tagged allies and two empty seats",
         ahri,
         {{ahri, lux, zed, 0, 0}, {}},
         bj::value{{"threat", bj::array()}, {"gaps", bj::array()}, {"itemNames", bj::object()}}},
        {"an untagged champion", zaahen, {{zaahen, lux}, {zed, talon, darius}}, std::nullopt},
        {"no champion", 0, {{0}, {zed}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto advice = champion_select_advice(*store, c.locked, c.teams);
        ASSERT_EQ(advice.has_value(), c.advice.has_value()) << c.name;
        // Only present advice is written and compared; absence was already checked above.
        if (!advice) continue;
        json::Writer w;
        write_lcu_suggestions(w, *advice);
        EXPECT_EQ(bj::parse(w.text()), *c.advice) << c.name;
    }
}

}  // namespace
}  // namespace qf::test
