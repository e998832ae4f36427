// The update commands through quillforge-harness against an update host on loopback, with keys
// and signatures made by minisign at test time.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "harness_env.hpp"
#include "harness_process.hpp"
#include "harness_session.hpp"
#include "held_lock.hpp"
#include "loopback_server.hpp"
#include "minisign_tool.hpp"
#include "net/basic_auth.hpp"

namespace qf::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using net::test::HttpServer;
using net::test::SeenRequest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Only the exact restart event passes the filter in run next to the replies. The install tests
// expect it alone where an install succeeds, with no reply line for the install's id.
constexpr std::string_view restart_line = R"({"event":"harness:restart","payload":null})";

// The update host: a manifest at /latest.json and artefacts at their paths; anything else 404.
class UpdateHost {
public:
    // The handler runs on the server's thread. It copies the reply under the lock, so routes
    // changed between runs take effect for the next request. For anything but the manifest it then
    // sleeps and waits for release. This holds up downloads while checks still answer at once.
    UpdateHost()
        : server_([this](const SeenRequest& request) {
              std::chrono::milliseconds delay{};
              // An unrouted path gets this 404. Its delay stays zero, but it still waits while
              // artefacts are held.
              net::test::Reply reply{.status = 404, .body = "not here"};
              {
                  std::lock_guard lock(mutex_);
                  if (auto it = routes_.find(request.target); it != routes_.end()) {
                      reply = it->second;
                      delay = delay_;
                  }
              }
              // The sleep happens outside the lock, so route, hold_artefacts and release_artefacts
              // from the test thread are not blocked while an answer is being delayed.
              if (request.target != "/latest.json") {
                  std::this_thread::sleep_for(delay);
                  std::unique_lock lock(mutex_);
                  // The predicate covers spurious wakeups. release_artefacts clears held_ under
                  // the same mutex before notifying, so a wakeup cannot be lost between the check
                  // and the wait.
                  released_.wait(lock, [this] { return !held_; });
              }
              return reply;
          }) {}
    // The destructor body runs before the members are destroyed. Releasing here lets a handler
    // still waiting on held_ return before server_ is torn down, for instance when a test fails
    // while artefacts are held.
    ~UpdateHost() { release_artefacts(); }

    // A later route for the same path replaces the earlier reply. Tests rely on this to override
    // the artefact's answer after offer.
    void route(const std::string& path, net::test::Reply reply) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(reply);
    }
    // Artefact answers wait this long (the host's thread is held meanwhile).
    void delay_artefacts(std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        delay_ = delay;
    }
    // Artefact answers wait until they are released (or the host ends).
    void hold_artefacts() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release_artefacts() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    std::string origin() const { return server_.url(""); }
    std::string url(const std::string& path) const { return server_.url(path); }
    std::vector<SeenRequest> requests() const { return server_.requests(); }
    // The targets are listed in the order the server recorded them, which lets tests assert that
    // an install stopped after the manifest.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : requests()) out.push_back(r.target);
        return out;
    }

private:
    std::mutex mutex_;
    std::map<std::string, net::test::Reply> routes_;
    std::chrono::milliseconds delay_{};
    bool held_ = false;
    std::condition_variable released_;
    // server_ is declared last, so the mutex, routes and condition variable its handler reads
    // already exist when it starts serving.
    HttpServer server_;
};

struct Manifest {
    std::string version;
    std::optional<std::string> notes;
    std::string url;
    // manifest_json base64-encodes this text, so tests pass the signature as minisign wrote it.
    std::string signature;  // the .minisig text
};

// The linux-x86_64 entry comes from the Manifest. A fixed windows-x86_64 entry sits beside it, so
// the harness must pick its own platform out of several.
std::string manifest_json(const Manifest& m) {
    boost::json::object linux_build{{"url", m.url}, {"signature", net::base64_encode(m.signature)}};
    boost::json::object doc{
        {"version", m.version},
        {"pub_date", "2026-12-01T00:00:00Z"},
        {"platforms",
         {{"linux-x86_64", linux_build},
          {"windows-x86_64", {{"url", "https://elsewhere/x.exe"}, {"signature", "c2ln"}}}}}};
    // Notes are left out when unset. The check test shows a missing notes key reported as an empty
    // string.
    if (m.notes) doc["notes"] = *m.notes;
    return boost::json::serialize(doc);
}

class UpdaterHarness : public ::testing::Test {
protected:
    // Keys and signatures are made once per suite. "legacy" is signed by the "good" key with the
    // extra flag set, and "other key" is signed by a second key. All three sign the same artefact
    // bytes.
    static void SetUpTestSuite() {
        keys_ = new MinisignKeys();
        signatures_ = new std::map<std::string, std::string>{
            {"good", keys_->sign(artefact)},
            {"legacy", keys_->sign(artefact, "good", true)},
            {"other key", keys_->sign(artefact, "other")},
        };
    }
    static void TearDownTestSuite() {
        delete signatures_;
        delete keys_;
    }

    // The directory name joins the process id and the test name, so concurrent runs and separate
    // tests do not share files. remove_all first clears anything a crashed earlier run left
    // behind.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("qf-updater-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "config");
        fs::create_directories(program_dir());
        // The program starts as the old script with mode 0755. The good-install test checks that
        // the replacement keeps that mode.
        write_file(program(), old_program);
        ::chmod(program().c_str(), 0755);
        env_ = harness_env(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path program_dir() const { return root_ / "apps"; }
    fs::path program() const { return program_dir() / "quillforge.AppImage"; }
    // at throws for a name not made in SetUpTestSuite, rather than yielding an empty signature.
    std::string signature(const std::string& name) const { return signatures_->at(name); }

    // Offers version 0.2.0 with the given signature and the artefact at its usual path.
    void offer(const std::string& signature_text,
               std::optional<std::string> notes = std::string("Faster builds"),
               const std::string& body = std::string(artefact)) {
        // The manifest points at artefact_path on this same host. body may differ from the signed
        // artefact, which is how the tampered case serves bytes that do not match the signature.
        host_.route("/latest.json",
                    {.body = manifest_json(
                         {"0.2.0", std::move(notes), host_.url(artefact_path), signature_text})});
        host_.route(artefact_path, {.body = body});
    }

    // The error messages below show the byte floor at 1 KiB and floor=N as a window of N ms, so
    // floor=1000 reads "less than 1 KiB in 1 s". Tests that need a longer window append a second
    // --update-timeout.
    std::vector<std::string> update_flags(bool with_key = true, bool with_program = true) const {
        std::vector<std::string> flags{"--update-origin", host_.origin(), "--update-timeout",
                                       "floor=1000"};
        if (with_key) flags.insert(flags.end(), {"--update-pubkey", keys_->pub("good").string()});
        if (with_program) flags.insert(flags.end(), {"--program-file", program().string()});
        return flags;
    }

    // The replies and restart lines of one run (the program's other events left out).
    std::vector<std::string> run(const std::string& input, const std::vector<std::string>& flags) {
        // The harness is expected to exit 0 even when commands fail, because failures come back as
        // err replies.
        auto result = run_harness(env_, input, root_, flags);
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<std::string> lines;
        std::istringstream out(result.out);
        for (std::string line; std::getline(out, line);)
            if (line.starts_with(R"({"id":)") || line == restart_line) lines.push_back(line);
        return lines;
    }
    std::vector<std::string> run(const std::string& input) { return run(input, update_flags()); }

    // An install whose download waits a second, once its temporary file is there (`staged` is
    // empty when none came within 5 s).
    struct RunningInstall {
        std::unique_ptr<HarnessSession> harness;
        fs::path staged;
    };
    // The artefact's answer is delayed by 1 s and the floor raised to 10 s, so the delay itself
    // does not trip the floor. The function sends install_update without waiting for a reply and
    // returns the session still running.
    RunningInstall start_slow_install() {
        offer(signature("good"));
        host_.delay_artefacts(1000ms);
        auto flags = update_flags();
        flags.insert(flags.end(), {"--update-timeout", "floor=10000"});
        RunningInstall install{std::make_unique<HarnessSession>(env_, flags, root_), {}};
        install.harness->send({{"id", 1}, {"cmd", "install_update"}});
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // The function polls every 5 ms for the install's staged file, named after the program
        // with an update suffix. If none appears within 5 s, staged stays empty and callers assert
        // on that.
        while (install.staged.empty() && std::chrono::steady_clock::now() < deadline) {
            for (const auto& name : program_dir_names())
                if (name.starts_with(".quillforge.AppImage.update-"))
                    install.staged = program_dir() / name;
            std::this_thread::sleep_for(5ms);
        }
        return install;
    }

    // Names come in directory order. Tests use ElementsAre only where a single name is expected,
    // and UnorderedElementsAre otherwise.
    std::vector<std::string> program_dir_names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(program_dir()))
            names.push_back(e.path().filename());
        return names;
    }

    // The program file as it was, and nothing else left in its folder.
    void expect_untouched() const {
        EXPECT_EQ(read_file(program()), old_program);
        // A single name here also proves that any staged download file was removed.
        EXPECT_THAT(program_dir_names(), ElementsAre("quillforge.AppImage"));
    }

    static inline MinisignKeys* keys_ = nullptr;
    static inline std::map<std::string, std::string>* signatures_ = nullptr;
    // The two scripts differ only in the version they echo, so a read of the program file shows
    // which one is in place.
    static constexpr std::string_view old_program = "#!/bin/sh\necho quillforge 0.1.4\n";
    static constexpr std::string_view artefact = "#!/bin/sh\necho quillforge 0.2.0\n";
    static constexpr const char* artefact_path = "/quillforge_0.2.0_x86_64.AppImage";

    // A fixture is built per test, so each test starts with a fresh host that has no routes, no
    // delay and nothing held.
    UpdateHost host_;
    fs::path root_;
    std::map<std::string, std::string> env_;
};

// The harness reads one command per line, so each command ends in a newline and two can be
// concatenated into one input.
constexpr const char* check = R"({"id":1,"cmd":"check_update"})"
                              "\n";
constexpr const char* install = R"({"id":2,"cmd":"install_update"})"
                                "\n";

TEST_F(UpdaterHarness, CheckReportsOnlyANewerVersion) {
    struct Case {
        const char* version;
        std::optional<std::string> notes;
        const char* reply;
    } cases[] = {
        {"0.2.0", "Faster builds",
         R"({"version":"0.2.0","notes":"Faster builds","canInstall":true})"},
        {"0.2.0", std::nullopt, R"({"version":"0.2.0","notes":"","canInstall":true})"},
        {"0.1.5-beta.1", "", R"({"version":"0.1.5-beta.1","notes":"","canInstall":true})"},
        {"0.1.4", "same", "null"},
        {"0.1.4-rc.1", "older", "null"},
        {"0.1.3", "older", "null"},
    };
    // Each run starts a separate harness that fetches the manifest once, so the request count
    // equals the number of cases. Both 0.1.5-beta.1 counts as newer than 0.1.4 and 0.1.4-rc.1 as
    // older, as semantic version precedence orders prereleases.
    for (const auto& c : cases) {
        host_.route("/latest.json",
                    {.body = manifest_json(
                         {c.version, c.notes, host_.url(artefact_path), signature("good")})});
        EXPECT_THAT(run(check), ElementsAre(std::string(R"({"id":1,"ok":)") + c.reply + "}"))
            << c.version;
    }
    const auto requests = host_.requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests[0].target, "/latest.json");
    EXPECT_EQ(requests[0].header("accept"), "application/json");
    // The user agent carries 0.1.4, the version the harness reports as running.
    EXPECT_EQ(requests[0].header("user-agent"), "quillforge/0.1.4");
}

TEST_F(UpdaterHarness, InstallWithNothingNewerAnswersFalseAndDownloadsNothing) {
    host_.route("/latest.json",
                {.body = manifest_json(
                     {"0.1.4", std::nullopt, host_.url(artefact_path), signature("good")})});
    host_.route(artefact_path, {.body = std::string(artefact)});
    EXPECT_THAT(run(install), ElementsAre(R"({"id":2,"ok":false})"));
    // Only the manifest is fetched; the artefact route is set but never requested.
    EXPECT_THAT(host_.targets(), ElementsAre("/latest.json"));
    expect_untouched();
}

TEST_F(UpdaterHarness, WithoutAKeyNothingIsCheckedOrInstalled) {
    offer(signature("good"));
    // Without --update-pubkey, neither command contacts the host. The two replies may arrive in
    // either order.
    EXPECT_THAT(run(std::string(check) + install, update_flags(false)),
                ::testing::UnorderedElementsAre(
                    R"({"id":1,"err":"updates are not configured in this build"})",
                    R"({"id":2,"err":"updates are not configured in this build"})"));
    EXPECT_TRUE(host_.requests().empty());
    expect_untouched();
}

TEST_F(UpdaterHarness, AGoodInstallReplacesTheProgramAndRestartsOnce) {
    for (const char* kind : {"good", "legacy"}) {
        // The old program is written back at the start of each round because the previous round
        // replaced it.
        write_file(program(), old_program);
        offer(signature(kind));
        EXPECT_THAT(run(install), ElementsAre(restart_line)) << kind;
        EXPECT_EQ(read_file(program()), artefact) << kind;
        struct stat st {};
        ASSERT_EQ(::stat(program().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << kind;
        EXPECT_THAT(program_dir_names(), ElementsAre("quillforge.AppImage")) << kind;
    }
    const auto requests = host_.requests();
    // Each round fetches the manifest and then the artefact, so the second request is the first
    // round's download.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].target, artefact_path);
    EXPECT_EQ(requests[1].header("accept"), "application/octet-stream");
}

TEST_F(UpdaterHarness, AFailedInstallReplacesNothingAndStartsNothing) {
    // The trusted comment is replaced while the signature lines are kept. The case expects the
    // check over the comment to fail, not the one over the file.
    const std::string tampered_comment =
        with_trusted_comment(signature("good"), "timestamp:2 file:artefact");
    // The key id is taken as the text between the first "key " and the first newline of the public
    // key file. The refusal message is expected to quote both ids.
    const std::string other_key_id = [&] {
        const auto pub = keys_->pub_text("other");
        return pub.substr(pub.find("key ") + 4, pub.find('\n') - pub.find("key ") - 4);
    }();
    const std::string good_key_id = [&] {
        const auto pub = keys_->pub_text("good");
        return pub.substr(pub.find("key ") + 4, pub.find('\n') - pub.find("key ") - 4);
    }();
    const auto authority = host_.origin().substr(std::string("http://").size());
    struct Case {
        const char* name;
        // Routes persist from case to case within this test, so each arrange sets only what its
        // case needs. For example, "download 404" offers normally and then overrides the
        // artefact's answer.
        std::function<void()> arrange;
        std::string error;
    } cases[] = {
        {"download 404",
         [&] {
             offer(signature("good"));
             host_.route(artefact_path, {.status = 404, .body = "gone"});
         },
         "`Download request failed with status: 404 Not Found`"},
        {"another key", [&] { offer(signature("other key")); },
         "the update was refused: the signature was made with another key (key id " + other_key_id +
             ", expected " + good_key_id + ")"},
        {"tampered artefact",
         [&] { offer(signature("good"), std::nullopt, std::string(artefact) + "rm -rf ~\n"); },
         "the update was refused: the signature does not match the file"},
        {"tampered trusted comment", [&] { offer(tampered_comment); },
         "the update was refused: the signature of the trusted comment does not match it"},
        {"stalled download",
         [&] {
             offer(signature("good"));
             // The host sends headers and then nothing, so after the 1 s window the install fails
             // with the floor's message.
             host_.route(artefact_path, {.body = std::string(artefact), .stall_after_head = true});
         },
         "could not download the update: " + authority + " sent less than 1 KiB in 1 s"},
        {"signature not base64",
         [&] {
             host_.route("/latest.json",
                         {.body = R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":")" +
                                  host_.url(artefact_path) + R"(","signature":"***"}}})"});
         },
         "the update was refused: not a minisign signature: not base64"},
        {"download address elsewhere",
         [&] {
             // The address is refused while the manifest is read, before any download.
             host_.route("/latest.json",
                         {.body = manifest_json({"0.2.0", std::nullopt, "ftp://127.0.0.1/update",
                                                 signature("good")})});
         },
         "the update manifest is not valid: the download address is not an https address"},
        {"manifest status", [&] { host_.route("/latest.json", {.status = 503}); },
         "could not check for updates: the update host answered 503 Service Unavailable"},
        {"manifest not JSON", [&] { host_.route("/latest.json", {.body = "<html>"}); },
         "the update manifest is not valid: expected value at line 1 column 1"},
        {"bad offered version",
         [&] {
             host_.route("/latest.json",
                         {.body = manifest_json({"v0.2.0", std::nullopt, host_.url(artefact_path),
                                                 signature("good")})});
         },
         R"(the update manifest is not valid: the version \"v0.2.0\" is not a semantic version)"},
        {"no build for this platform",
         [&] {
             host_.route("/latest.json",
                         {.body = R"({"version":"0.2.0","platforms":{"windows-x86_64":)"
                                  R"({"url":"x","signature":"y"}}})"});
         },
         "the update manifest offers no build for linux-x86_64"},
    };
    for (const auto& c : cases) {
        c.arrange();
        // Each case runs a fresh harness. expect_untouched after every case also shows that no
        // staged file was left behind.
        EXPECT_THAT(run(install), ElementsAre(R"({"id":2,"err":")" + c.error + "\"}")) << c.name;
        expect_untouched();
    }
}

// A download that trickles (one byte every 0.5 s) fails once a window passes with less than the
// floor of 1 KiB, and its staged file goes; one that is slow but steady installs, however long
// it takes.
TEST_F(UpdaterHarness, ATrickledDownloadFailsWhileASlowButSteadyOneInstalls) {
    auto flags = update_flags();
    // The later flag sets the window to 2 s, which the expected messages below reflect.
    flags.insert(flags.end(), {"--update-timeout", "floor=2000"});

    offer(signature("good"));
    // One byte every 0.5 s gives four bytes per 2 s window, far below 1 KiB.
    host_.route(artefact_path, {.body = std::string(artefact), .pace = net::test::Pace{1, 500ms}});
    EXPECT_THAT(run(install, flags),
                ElementsAre(R"({"id":2,"err":"could not download the update: )" +
                            host_.origin().substr(std::string("http://").size()) +
                            R"( sent less than 1 KiB in 2 s"})"));
    expect_untouched();

    // 5 KiB a second, 3.2 s in all.
    const std::string large = std::string(artefact) + std::string(16 * 1024, '#') + "\n";
    // A fresh signature over the larger file is needed, since the stored ones sign only the short
    // artefact.
    offer(keys_->sign(large), std::nullopt, large);
    // 512 bytes every 100 ms is about 10 KiB per 2 s window. That stays above the floor even
    // though the roughly 16 KiB body takes longer than one window.
    host_.route(artefact_path, {.body = large, .pace = net::test::Pace{512, 100ms}});
    EXPECT_THAT(run(install, flags), ElementsAre(restart_line));
    EXPECT_EQ(read_file(program()), large);
    EXPECT_THAT(program_dir_names(), ElementsAre("quillforge.AppImage"));
}

// Interim answers hold no download open: a host that answers the artefact's GET with 103 Early
// Hints of about 1.1 KiB, one every 0.5 s and never a final answer, fails the install once the
// floor's window passes, and its staged file goes; one with two of them before the artefact
// installs.
TEST_F(UpdaterHarness, InterimAnswersFailTheInstallUnlessTheArtefactFollows) {
    auto flags = update_flags();
    flags.insert(flags.end(), {"--update-timeout", "floor=2000"});

    offer(signature("good"));
    // A count of 0 means interim answers repeat and no final answer comes. Each window thus passes
    // with no body bytes.
    host_.route(artefact_path, {.interim = net::test::Interim{.count = 0, .pause = 500ms}});
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_THAT(run(install, flags),
                ElementsAre(R"({"id":2,"err":"could not download the update: )" +
                            host_.origin().substr(std::string("http://").size()) +
                            R"( sent less than 1 KiB in 2 s"})"));
    // The bound shows the install gives up near the window instead of waiting on the endless
    // interim answers.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 30s);
    expect_untouched();

    host_.route(artefact_path, {.body = std::string(artefact),
                                .interim = net::test::Interim{.count = 2, .pause = 500ms}});
    EXPECT_THAT(run(install, flags), ElementsAre(restart_line));
    EXPECT_EQ(read_file(program()), artefact);
    EXPECT_THAT(program_dir_names(), ElementsAre("quillforge.AppImage"));
}

TEST_F(UpdaterHarness, ASecondInstallDuringTheFirstFailsAtOnce) {
    offer(signature("good"));
    // The 200 ms delay keeps the first install downloading while the second command arrives.
    host_.delay_artefacts(200ms);
    auto flags = update_flags();
    flags.insert(flags.end(), {"--update-timeout", "floor=10000"});
    const auto lines = run(R"({"id":1,"cmd":"install_update"})"
                           "\n"
                           R"({"id":2,"cmd":"install_update"})"
                           "\n",
                           flags);
    ASSERT_EQ(lines.size(), 2u);
    // Either command may be the one refused, so the id is matched by pattern. The winner shows up
    // only as the restart line.
    EXPECT_THAT(lines[0], ::testing::MatchesRegex(
                              R"(\{"id":[12],"err":"an update is already being installed"\})"));
    EXPECT_EQ(lines[1], restart_line);
    EXPECT_EQ(read_file(program()), artefact);
}

TEST_F(UpdaterHarness, AKilledInstallLeavesAFileThatTheNextStartRemoves) {
    // The session is dropped at the end of this statement, which, per the note, kills the harness
    // mid-download and leaves its staged file.
    fs::path staged = start_slow_install().staged;  // killed while it waits for the download
    ASSERT_FALSE(staged.empty());
    ASSERT_TRUE(fs::exists(staged));
    // Another program's file of a like name stays.
    write_file(program_dir() / ".other.AppImage.update-abc123", "x");

    // An empty input starts the harness with no commands. The start alone must remove its own
    // leftover file while keeping a file of the same pattern made for another program.
    EXPECT_TRUE(run("").empty());
    EXPECT_THAT(program_dir_names(), ::testing::UnorderedElementsAre(
                                         "quillforge.AppImage", ".other.AppImage.update-abc123"));
    EXPECT_EQ(read_file(program()), old_program);
}

TEST_F(UpdaterHarness, AStartLeavesTheFileOfAnInstallRunningInAnotherProcess) {
    // The hold keeps the running install blocked in its download, so its staged file is still live
    // when the second harness starts.
    host_.hold_artefacts();  // the install waits for its download until the start has ended
    auto install = start_slow_install();
    ASSERT_FALSE(install.staged.empty());

    EXPECT_TRUE(run("").empty());
    EXPECT_TRUE(fs::exists(install.staged));
    // Once released, the blocked install finishes. Its restart event and the new program file show
    // that the start did not disturb it.
    host_.release_artefacts();
    EXPECT_TRUE(install.harness->next_event("harness:restart"));
    EXPECT_EQ(read_file(program()), artefact);
    EXPECT_EQ(install.harness->finish(), 0);
    EXPECT_THAT(program_dir_names(), ElementsAre("quillforge.AppImage"));
}

TEST_F(UpdaterHarness, AnInstallGivesUpOnAProgramFolderThatStaysLocked) {
    offer(signature("good"));
    HarnessSession harness(env_, update_flags(), root_);
    {
        // Anyone who may read the folder may lock it; here another process than the install's.
        const auto held = hold(program_dir(), LOCK_EX);
        const auto started = std::chrono::steady_clock::now();
        const auto reply = harness.call(1, "install_update", 15s);
        ASSERT_TRUE(reply) << "install_update unanswered while its folder is locked";
        // The folder's 2 s, and the harness's start and the manifest under a sanitizer.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
        EXPECT_EQ(boost::json::serialize(*reply),
                  R"({"id":1,"err":"could not install the update: the program's folder )" +
                      program_dir().string() + R"( is locked by another process"})");
        // Only the manifest was fetched, so the install checks the folder lock before it downloads
        // anything.
        EXPECT_THAT(host_.targets(), ElementsAre("/latest.json"));
        expect_untouched();
    }
    // A lock held for a moment, as another install's sweep holds it, is waited out.
    std::optional<platform::Fd> sweep(hold(program_dir(), LOCK_EX));
    std::thread release([&sweep] {
        std::this_thread::sleep_for(300ms);
        sweep.reset();
    });
    harness.send({{"id", 2}, {"cmd", "install_update"}});
    // The restart shows the install waited out the short lock instead of failing as in the block
    // above.
    EXPECT_TRUE(harness.next_event("harness:restart"));
    release.join();
    EXPECT_EQ(read_file(program()), artefact);
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_THAT(program_dir_names(), ElementsAre("quillforge.AppImage"));
}

TEST_F(UpdaterHarness, WithoutAProgramFileTheOfferSaysDownload) {
    offer(signature("good"));
    // The two tasks answer in either order.
    EXPECT_THAT(
        run(std::string(check) + install, update_flags(true, false)),
        ::testing::UnorderedElementsAre(
            R"({"id":1,"ok":{"version":"0.2.0","notes":"Faster builds","canInstall":false}})",
            R"({"id":2,"err":"this program cannot replace itself: its program file is unknown"})"));
    expect_untouched();
}

TEST_F(UpdaterHarness, OpenDownloadStartsTheOpenerWithTheAddressAsItsOneArgument) {
    // A stand-in xdg-open on PATH that records its name and arguments, one per line.
    const auto bin = root_ / "bin";
    fs::create_directories(bin);
    const auto recorded = root_ / "opened";
    // The script writes to a .partial file and then renames it, so the polling loop below never
    // reads a half-written record. It prints $0 and each argument on a line of its own.
    write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" +
                                     recorded.string() + ".partial\" && mv \"" + recorded.string() +
                                     ".partial\" \"" + recorded.string() + "\"\n");
    ::chmod((bin / "xdg-open").c_str(), 0755);
    // bin comes first on PATH, so this xdg-open is found before any system one.
    env_["PATH"] = bin.string() + ":/usr/bin:/bin";
    EXPECT_THAT(
        run(R"({"id":1,"cmd":"open_download","args":{"version":"0.2.0"}})"
            "\n"
            R"({"id":2,"cmd":"open_download","args":{"version":"0.2.0; rm -rf ~"}})"
            "\n"
            R"({"id":3,"cmd":"open_download","args":{}})"
            "\n",
            update_flags(false)),
        ElementsAre(
            R"({"id":1,"ok":null})",
            R"({"id":2,"err":"refusing to open a download for \"0.2.0; rm -rf ~\""})",
            R"({"id":3,"err":"command \"open_download\" is missing the required argument \"version\""})"));
    // The opener may finish after the harness has replied, so the test polls up to 5 s for the
    // record.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!fs::exists(recorded) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // The address is built from the update origin and the version alone. A single argument line,
    // and no requests to the host, show that no manifest was fetched.
    EXPECT_EQ(read_file(recorded),
              (bin / "xdg-open").string() + "\n" + host_.url(artefact_path) + "\n");
    EXPECT_TRUE(host_.requests().empty());
}

}  // namespace
}  // namespace qf::test
