// The League client watcher end to end: lockfile, fake client, statuses on `lcu_events`.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "lcu/watcher.hpp"
#include "lcu_test_util.hpp"
#include "loopback_server.hpp"

namespace qf::lcu::test {
namespace {

const std::string session_uri = "/lol-champ-select/v1/session";

boost::json::value fixture_session(std::string_view name) {
    return boost::json::parse(read_whole(fs::path(QF_FIXTURES "/lcu") / name));
}

// Custom game in BAN_PICK: the player (cell 0) locks a champion (Ahri for the middle lane
// unless told); ally cell 1 holds Irelia (39), the enemy cell nothing yet.
boost::json::value session_with_own_lock(std::int32_t champion_id = 103,
                                         std::string_view position = "middle") {
    auto session = fixture_session("champselect_session_custom_banpick_2024-11_b.json");
    auto& own = session.at("myTeam").as_array().at(0).as_object();
    own["championId"] = champion_id;
    own["assignedPosition"] = position;
    return session;
}

class WatcherTest : public ::testing::Test {
protected:
    void SetUp() override { env_.emplace(lockfile_, dir_ / "prefix", certs_.ca); }

    // Ends the watcher before its io_context goes: without a receiver it stops at its next check.
    void TearDown() override {
        if (!statuses_) return;
        statuses_->close();
        for (int i = 0; i < 500 && !*ended_; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(*ended_);
    }

    void start_watcher() {
        auto [tx, rx] = runtime::make_channel<LcuStatus>(lcu_events_capacity);
        statuses_.emplace(io_.executor(), std::move(rx));
        LcuWatcherConfig config{.lockfile_path = std::nullopt,
                                .retry_pause = 20ms,
                                .reconnect_pause = 20ms,
                                .events = std::move(tx)};
        boost::asio::co_spawn(boost::asio::make_strand(io_.executor()),
                              run_lcu_watcher(std::move(config)),
                              [ended = ended_](std::exception_ptr) { *ended = true; });
    }

    void expect_next(const LcuStatus& expected, std::chrono::milliseconds timeout = 10s) {
        auto status = statuses_->next(timeout);
        ASSERT_TRUE(status.has_value()) << "no status; expected " << json_of(expected);
        EXPECT_EQ(json_of(*status), json_of(expected));
    }

    void expect_quiet(std::chrono::milliseconds period = 150ms) {
        auto status = statuses_->next(period);
        EXPECT_FALSE(status.has_value()) << "unexpected " << json_of(*status);
    }

    static std::string json_of(const LcuStatus& status) {
        json::Writer writer;
        write_lcu_status(writer, status);
        return std::move(writer).take();
    }

    std::vector<std::string> fixed_candidates() const {
        const auto prefix = dir_ / "prefix";
        return {(prefix / "drive_c/Riot Games/League of Legends/lockfile").string(),
                (prefix / "dosdevices/d:/Riot Games/League of Legends/lockfile").string(),
                (prefix / "dosdevices/e:/Riot Games/League of Legends/lockfile").string(),
                (prefix / "dosdevices/f:/Riot Games/League of Legends/lockfile").string()};
    }

    LcuStatus offline() const {
        auto searched = fixed_candidates();
        searched.insert(searched.begin(), lockfile_.string());
        return LcuStatus::ClientOffline{std::move(searched)};
    }

    TempDir dir_;
    TestCertificates certs_{dir_.path()};
    // Kept until the watcher has ended, so that no line of it reaches the real stderr.
    StderrCapture log_;
    fs::path lockfile_ = dir_ / "League of Legends" / "lockfile";
    std::optional<SearchEnvironment> env_;
    std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
    IoThread io_;
    std::optional<StatusCollector> statuses_;
};

TEST_F(WatcherTest, FollowsAScriptedChampionSelect) {
    FakeLeagueClient fake({.cert = certs_.server_cert, .key = certs_.server_key});
    write_whole(lockfile_, lockfile_text(fake.port(), "test-password"));
    start_watcher();
    expect_next(LcuStatus::ClientConnected{});
    fake.wait_subscribed();

    auto event = [&](std::string uri, std::string type, boost::json::value data) {
        fake.command(
            {{"cmd", "event"}, {"uri", uri}, {"eventType", type}, {"data", std::move(data)}});
    };
    event("/lol-champ-select/v1/session/extra", "Update", session_with_own_lock());
    event("/LOL-CHAMP-SELECT/V1/SESSION", "Update", session_with_own_lock());
    event(session_uri, "Delete", nullptr);  // not in champion select yet: nothing
    event(session_uri, "Create",
          fixture_session("champselect_session_custom_banpick_2024-11_a.json"));
    expect_next(LcuStatus::Entered{});
    event(session_uri, "Update", {{"localPlayerCellId", 0}, {"timer", {{"phase", "BAN_PICK"}}}});
    expect_next(LcuStatus::Unreadable{"champ select is running but the client sent no team"});
    event(session_uri, "Update", {{"myTeam", nullptr}});  // logged, the connection goes on
    fake.command({{"cmd", "binary"}});
    fake.command({{"cmd", "ping"}});
    event(session_uri, "Update", session_with_own_lock());
    expect_next(LcuStatus::Locked{103, "Ahri", "middle"});
    expect_next(LcuStatus::CompChanged{{103, 39}, {0}});
    event(session_uri, "Update", session_with_own_lock());  // unchanged: nothing
    event(session_uri, "DELETE", nullptr);
    expect_next(LcuStatus::Left{});
    expect_quiet();
    EXPECT_EQ(
        log_.text(),
        "quillforge: unreadable champ select \u2014 champ select is running but the client sent no "
        "team\n"
        "quillforge: could not read the champ select session out of the League client's response: "
        "invalid type: null, expected a sequence\n");
    EXPECT_EQ(fake.count("/lol-game-data/assets/v1/champions/103.json"), 1u);
}

TEST_F(WatcherTest, ASessionRunningAtConnectIsReportedAtOnce) {
    write_whole(dir_ / "session.json", boost::json::serialize(session_with_own_lock()));
    FakeLeagueClient fake(
        {.cert = certs_.server_cert, .key = certs_.server_key, .session = dir_ / "session.json"});
    write_whole(lockfile_, lockfile_text(fake.port(), "test-password"));
    start_watcher();
    expect_next(LcuStatus::ClientConnected{});
    expect_next(LcuStatus::Entered{});
    expect_next(LcuStatus::Locked{103, "Ahri", "middle"});
    expect_next(LcuStatus::CompChanged{{103, 39}, {0}});
    expect_quiet();
}

TEST_F(WatcherTest, ReconnectsAfterTheClientGoesAwayAndReportsOfflineWhenTheLockfileDisappears) {
    write_whole(dir_ / "session.json",
                R"({"localPlayerCellId":1,"myTeam":[{"cellId":1}],"timer":{"phase":"PLANNING"}})");
    FakeLeagueClient fake(
        {.cert = certs_.server_cert, .key = certs_.server_key, .session = dir_ / "session.json"});
    write_whole(lockfile_, lockfile_text(fake.port(), "test-password"));
    start_watcher();
    expect_next(LcuStatus::ClientConnected{});
    expect_next(LcuStatus::Entered{});
    fake.wait_subscribed();

    // The client closes the socket: no left, no log line; a new connection reports again.
    fake.command({{"cmd", "close"}});
    expect_next(LcuStatus::ClientConnected{});
    expect_next(LcuStatus::Entered{});
    fake.wait_subscribed();

    fs::remove(lockfile_);
    fake.stop();
    expect_next(offline());
    expect_quiet();
    EXPECT_EQ(log_.text(), "");
}

// A client that dies leaves its lockfile: the first failed attempt with it after a connection
// reports the client offline, with that lockfile alone searched; later failures send nothing.
TEST_F(WatcherTest, AClientThatDiedLeavingItsLockfileIsReportedOffline) {
    std::optional<FakeLeagueClient> fake(
        FakeLeagueClient::Options{.cert = certs_.server_cert, .key = certs_.server_key});
    write_whole(lockfile_, lockfile_text(fake->port(), "test-password"));
    start_watcher();
    expect_next(LcuStatus::ClientConnected{});
    fake->wait_subscribed();

    fake->stop();
    const LcuStatus gone = LcuStatus::ClientOffline{{lockfile_.string()}};
    expect_next(gone);
    expect_quiet();

    // A lockfile that never connected gives no status, as before.
    write_whole(lockfile_, lockfile_text(net::test::unused_port(), "other-password"));
    expect_quiet();

    // The client starts again, with a lockfile of its own.
    fake.emplace(FakeLeagueClient::Options{.cert = certs_.server_cert, .key = certs_.server_key});
    write_whole(lockfile_, lockfile_text(fake->port(), "test-password"));
    expect_next(LcuStatus::ClientConnected{});
    fake->wait_subscribed();

    // Dead again, then the lockfile goes too: each is said once.
    fake->stop();
    expect_next(gone);
    fs::remove(lockfile_);
    expect_next(offline());
    expect_quiet();
}

// A client that dies may leave its lockfile broken rather than readable. Once a connection made
// with it has ended, a lockfile that no longer reads as one is the same news as a dead port:
// the client's clientOffline, once. Before any connection such a file still sends nothing.
TEST_F(WatcherTest, AClientThatDiedLeavingItsLockfileBrokenIsReportedOfflineOnce) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view name;
        std::string_view first;  // left by the client that dies
        std::string_view then;   // written once it is reported offline
    } cases[] = {
        {"garbage, then empty", "LeagueClient:\0\0\0\0\0\0"sv, ""},
        {"empty, then garbage", "", "not a lockfile"},
    };
    const LcuStatus gone = LcuStatus::ClientOffline{{lockfile_.string()}};
    start_watcher();
    expect_next(offline());
    // A client still writing its lockfile.
    write_whole(lockfile_, "");
    expect_quiet();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLeagueClient fake({.cert = certs_.server_cert, .key = certs_.server_key});
        write_whole(lockfile_, lockfile_text(fake.port(), "test-password"));
        expect_next(LcuStatus::ClientConnected{});
        fake.wait_subscribed();
        fake.command({{"cmd", "event"},
                      {"uri", session_uri},
                      {"eventType", "Update"},
                      {"data", session_with_own_lock(143, "utility")}});
        expect_next(LcuStatus::Entered{});
        expect_next(LcuStatus::Locked{143, "Zyra", "utility"});
        expect_next(LcuStatus::CompChanged{{143, 39}, {0}});

        // Written before the client ends, so that no search after it reads the good one.
        write_whole(lockfile_, c.first);
        fake.stop();
        expect_next(gone);
        write_whole(lockfile_, c.then);
        expect_quiet();
    }
    EXPECT_EQ(log_.text().find("task failed"), std::string::npos) << log_.text();
}

// A client that restarts writes a lockfile of its own, another port and password, and may not
// listen yet; or the old one is gone and the search finds a stale lockfile a crash left in
// another place. Either way the client that answered is gone: one clientOffline naming its
// lockfile, and nothing for the new lockfile's failures, until a client answers with it.
TEST_F(WatcherTest, AClientReplacedByAnotherLockfileIsReportedOfflineOnce) {
    const fs::path stale = fixed_candidates().front();
    const struct {
        std::string_view name;
        fs::path successor;  // where the lockfile that nothing answers yet is found
    } cases[] = {{"a restart, not listening yet", lockfile_},
                 {"a stale lockfile elsewhere", stale}};
    const LcuStatus gone = LcuStatus::ClientOffline{{lockfile_.string()}};
    // A client that starts: its lockfile names a port it does not listen on yet, or is garbage.
    // Before any connection, neither says anything.
    write_whole(lockfile_, lockfile_text(net::test::unused_port(), "test-password"));
    start_watcher();
    expect_quiet(300ms);
    write_whole(lockfile_, "LeagueClient:garbage");
    expect_quiet(300ms);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<FakeLeagueClient> fake(
            FakeLeagueClient::Options{.cert = certs_.server_cert, .key = certs_.server_key});
        write_whole(lockfile_, lockfile_text(fake->port(), "test-password"));
        expect_next(LcuStatus::ClientConnected{});
        fake->wait_subscribed();
        fake->command({{"cmd", "event"},
                       {"uri", session_uri},
                       {"eventType", "Update"},
                       {"data", session_with_own_lock()}});
        expect_next(LcuStatus::Entered{});
        expect_next(LcuStatus::Locked{103, "Ahri", "middle"});
        expect_next(LcuStatus::CompChanged{{103, 39}, {0}});

        // Replaced before the client ends, so that no search after it reads the old one.
        if (c.successor != lockfile_) fs::remove(lockfile_);
        fs::create_directories(c.successor.parent_path());
        write_whole(c.successor, lockfile_text(net::test::unused_port(), "next-password"));
        fake->stop();
        expect_next(gone);
        expect_quiet(300ms);  // attempt after attempt fails, and says nothing

        // The successor listens.
        fake.emplace(FakeLeagueClient::Options{
            .password = "next-password", .cert = certs_.server_cert, .key = certs_.server_key});
        write_whole(c.successor, lockfile_text(fake->port(), "next-password"));
        expect_next(LcuStatus::ClientConnected{});
        fake->wait_subscribed();
        fake->stop();
        fs::remove(c.successor);
        expect_next(offline());
    }

    // A successor that answers at once: a brief Offline between the two, which is the truth.
    std::optional<FakeLeagueClient> first(
        FakeLeagueClient::Options{.cert = certs_.server_cert, .key = certs_.server_key});
    write_whole(lockfile_, lockfile_text(first->port(), "test-password"));
    expect_next(LcuStatus::ClientConnected{});
    first->wait_subscribed();
    FakeLeagueClient successor(
        {.password = "next-password", .cert = certs_.server_cert, .key = certs_.server_key});
    write_whole(lockfile_, lockfile_text(successor.port(), "next-password"));
    first->stop();
    expect_next(gone);
    expect_next(LcuStatus::ClientConnected{});
    expect_quiet();
    EXPECT_EQ(log_.text().find("task failed"), std::string::npos) << log_.text();
}

// A password too long for a header leaves the lockfile unusable (one line per attempt) without
// ending the watcher; the client is followed once the lockfile is good again.
TEST_F(WatcherTest, ALockfileWhosePasswordCannotBeSentIsLoggedAndTheNextOneFollowed) {
    FakeLeagueClient fake({.cert = certs_.server_cert, .key = certs_.server_key});
    write_whole(lockfile_, lockfile_text(fake.port(), std::string(49'200, 'p')));
    start_watcher();
    ASSERT_TRUE(log_.wait_for(
        "quillforge: the champ select event socket failed: authorization header: the value of "
        "header Authorization is 65614 bytes long, over the limit of 65533 bytes\n"));
    expect_quiet(50ms);
    write_whole(lockfile_, lockfile_text(fake.port(), "test-password"));
    expect_next(LcuStatus::ClientConnected{});
    EXPECT_EQ(log_.text().find("task failed"), std::string::npos) << log_.text();
}

TEST_F(WatcherTest, OfflineAndUnreadableStatusesAreNotRepeated) {
    // Each lockfile change is a rename, so no search ever sees the file missing in between.
    auto replace_lockfile = [&](auto make) {
        const auto next = dir_ / "next-lockfile";
        make(next);
        fs::create_directories(lockfile_.parent_path());
        fs::rename(next, lockfile_);
    };
    start_watcher();
    expect_next(offline());
    expect_quiet();

    replace_lockfile([](const fs::path& p) {
        write_whole(p, "LeagueClient:1:65536:pw:https");
    });  // malformed: silent
    expect_quiet();

    replace_lockfile([](const fs::path& p) { write_whole(p, "LeagueClient:1:2:p\xff:https"); });
    expect_next(
        LcuStatus::LockfileUnreadable{lockfile_.string(), "stream did not contain valid UTF-8"});
    expect_quiet();

    // The same path with another detail is a new status.
    replace_lockfile([](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); });
    expect_next(LcuStatus::LockfileUnreadable{lockfile_.string(), "not a regular file"});
    expect_quiet();

    fs::remove(lockfile_);
    expect_next(offline());
    expect_quiet();

    // The champion-select loop is gone: the watcher ends at its next send or check.
    EXPECT_FALSE(*ended_);
    statuses_->close();
    for (int i = 0; i < 500 && !*ended_; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(*ended_);
}

TEST_F(WatcherTest, ACertificateFromAnotherCaIsRefusedAndLoggedAtEveryAttempt) {
    FakeLeagueClient fake({.cert = certs_.other_cert, .key = certs_.other_key});
    write_whole(lockfile_, lockfile_text(fake.port(), "test-password"));
    start_watcher();
    const std::string line = "quillforge: the champ select event socket failed: wss://127.0.0.1:" +
                             std::to_string(fake.port()) + "/: ";
    ASSERT_TRUE(log_.wait_for(line));
    // Tried again after the pause, refused again.
    for (int i = 0; i < 500; ++i) {
        const auto text = log_.text();
        if (text.find(line, text.find(line) + 1) != std::string::npos) break;
        std::this_thread::sleep_for(10ms);
    }
    const auto text = log_.text();
    EXPECT_NE(text.find(line, text.find(line) + 1), std::string::npos) << text;
    EXPECT_NE(text.find("certificate verify failed"), std::string::npos) << text;
    EXPECT_EQ(text.find("test-password"), std::string::npos);
    expect_quiet(50ms);
}

TEST_F(WatcherTest, WrongPasswordIsLoggedAsASocketFailure) {
    FakeLeagueClient fake({.cert = certs_.server_cert, .key = certs_.server_key});
    write_whole(lockfile_, lockfile_text(fake.port(), "stale-password"));
    start_watcher();
    ASSERT_TRUE(log_.wait_for("quillforge: the champ select event socket failed: wss://127.0.0.1:" +
                              std::to_string(fake.port()) + "/: "));
    EXPECT_NE(log_.text().find("401"), std::string::npos) << log_.text();
    EXPECT_EQ(log_.text().find("stale-password"), std::string::npos);
    expect_quiet(50ms);
}

}  // namespace
}  // namespace qf::lcu::test
