// The dispatcher and the immediate commands, on the headless shell.
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>
#include <boost/json.hpp>

#include "build_data/riot/riot_provider.hpp"
#include "commands/invoke_handler.hpp"
#include "commands/states.hpp"
#include "shell/error_texts.hpp"
#include "shell/headless_shell.hpp"
#include "test_pki.hpp"

namespace qf {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Each test calls start once before any call, because shell_ stays empty until then. SetUp has
// already written one build file under the temporary folder, so the provider can always read a
// file for Ahri in the middle role.
class CommandsTest : public ::testing::Test {
protected:
    // The single core entry is an empty object. The found reply in the fetch_build test shows it
    // read back as a core entry with an empty items list.
    void SetUp() override {
        fs::create_directories(dir_.path() / "Ahri");
        std::ofstream(dir_.path() / "Ahri" / "middle.json") << R"({"items":{"core":[{}]}})";
    }
    // The shell goes before the records its output handler writes to.
    void TearDown() override { shell_.reset(); }

    // Starts a shell whose start-up hook registers the given states.
    void start(std::string label, std::optional<std::string> lockfile) {
        // The setup hook registers three states: a BuildService over a provider that reads dir_
        // with the given label on pool_'s executor, the settings carrying the lockfile, and the
        // shared latest_ record.
        shell::Builder builder;
        builder
            .setup(
                [this, label, lockfile](shell::AppHandle& app) -> std::expected<void, std::string> {
                    app.manage(std::make_shared<BuildService>(BuildService{
                        std::make_shared<RiotProvider>(dir_.path(), label, pool_.get_executor())}));
                    app.manage(AppSettings{.config_file = "/home/u/.config/x/providers.json",
                                           .lockfile = lockfile});
                    // latest_ is registered as the same shared pointer the fixture holds, so a
                    // status a test stores after start is what client_status answers.
                    app.manage(latest_);
                    return {};
                })
            .invoke_handler([](shell::Request& r) { return invoke_handler(r); });
        // Replies are written under mutex_ and keyed by request id; any output that is not a
        // HeadlessReply is dropped.
        shell_.emplace(
            std::move(builder),
            shell::HeadlessShell::Options{.on_output = [this](const shell::HeadlessOutput& o) {
                std::lock_guard lock(mutex_);
                if (auto* reply = std::get_if<shell::HeadlessReply>(&o))
                    replies_[reply->id] = reply->result;
            }});
        ASSERT_TRUE(shell_->start().has_value());
    }

    // Ids count up from 1 in each test. Waiting for the shell to go idle before the lookup is what
    // makes the reply present, and at throws if no reply arrived for that id.
    shell::ReplyResult call(std::string command, json::object args = {}) {
        const auto id = ++next_id_;
        shell_->request(id, std::move(command), std::move(args));
        shell_->wait_idle();
        std::lock_guard lock(mutex_);
        return replies_.at(id);
    }

    static shell::ReplyResult ok(std::string json_text) { return {true, std::move(json_text)}; }
    // Error results carry the text serialized as a JSON string, quotes and escapes included, so
    // they compare byte for byte with the shell's error replies.
    static shell::ReplyResult err(std::string_view text) {
        return {false, json::serialize(json::string(text))};
    }

    net::test::TempDir dir_;
    boost::asio::thread_pool pool_{1};
    std::shared_ptr<LatestStatus> latest_ = std::make_shared<LatestStatus>();
    // It is declared before mutex_ and replies_, so member order alone would destroy it after
    // them; TearDown resets it first.
    std::optional<shell::HeadlessShell> shell_;
    std::mutex mutex_;
    std::map<std::int64_t, shell::ReplyResult> replies_;
    std::int64_t next_id_ = 0;
};

// Before any store the reply is JSON null; a Locked status comes out with its event name and
// camelCase members.
TEST_F(CommandsTest, ClientStatusIsNullUntilAStatusIsHeld) {
    start("quillforge", std::nullopt);
    EXPECT_EQ(call("client_status"), ok("null"));
    latest_->store(lcu::LcuStatus::Locked{103, "Ahri", "middle"});
    EXPECT_EQ(
        call("client_status"),
        ok(R"({"event":"locked","championId":103,"championKey":"Ahri","assignedPosition":"middle"})"));
}

TEST_F(CommandsTest, ClientSettingsAlwaysCarriesTheLockfileMember) {
    start("quillforge", std::nullopt);
    EXPECT_EQ(call("client_settings"),
              ok(R"({"configFile":"/home/u/.config/x/providers.json","lockfile":null})"));
}

TEST_F(CommandsTest, ClientSettingsShowsAConfiguredLockfile) {
    start("quillforge", "C:/Riot Games/League of Legends/lockfile");
    EXPECT_EQ(
        call("client_settings"),
        ok(R"({"configFile":"/home/u/.config/x/providers.json","lockfile":"C:/Riot Games/League of Legends/lockfile"})"));
}

TEST_F(CommandsTest, SourceLabelIsTheProvidersOwnText) {
    start(" Local \"Builds\" ", std::nullopt);
    EXPECT_EQ(call("source_label"), ok(R"(" Local \"Builds\" ")"));
}

// Names match case- and whitespace-sensitively, including near misses such as fetch and
// fetch_builds, and the empty name gets the same unknown-command text.
TEST_F(CommandsTest, OnlyExactNamesAreTaken) {
    start("quillforge", std::nullopt);
    for (const std::string name : {"Source_label", "source_label ", "CLIENT_STATUS", "fetch", "",
                                   "fetch_builds", "Data_dragon", "data_dragon "}) {
        EXPECT_EQ(call(name), err(shell::texts::unknown_command(name))) << name;
    }
}

// data_dragon passes the name check, but start never registers the ddragon state, so the reply
// names both that state and the command.
TEST_F(CommandsTest, DataDragonIsTakenAndNamesItsState) {
    start("quillforge", std::nullopt);
    EXPECT_EQ(call("data_dragon"),
              err(shell::texts::state_not_registered("ddragon", "data_dragon")));
}

// Each missing argument is reported by name, and a role of the wrong JSON type names both the
// expected and the found type.
TEST_F(CommandsTest, FetchBuildReadsItsArguments) {
    start("quillforge", std::nullopt);
    EXPECT_EQ(call("fetch_build", {{"champion", "Ahri"}}),
              err(shell::texts::missing_argument("fetch_build", "role")));
    EXPECT_EQ(call("fetch_build", {{"role", "mid"}}),
              err(shell::texts::missing_argument("fetch_build", "champion")));
    EXPECT_EQ(
        call("fetch_build", {{"champion", "Ahri"}, {"role", 2}}),
        err(shell::texts::wrong_argument_type("fetch_build", "role", "a string", "a number")));
}

// MID and mid both resolve to the middle role, and an explicit null opponent is accepted. Provider
// failures such as an unknown role or an invalid champion key come back verbatim as error text.
TEST_F(CommandsTest, FetchBuildAnswersWithTheBuildOrTheProviderError) {
    start("quillforge", std::nullopt);
    const auto found = ok(
        R"({"status":"found","champion":{"key":"Ahri","name":"Ahri"},"role":"middle",)"
        R"("source":{"providerLabel":"quillforge"},"items":{"core":[{"items":[]}]},"skills":{}})");
    EXPECT_EQ(call("fetch_build", {{"champion", "Ahri"}, {"role", "MID"}}), found);
    EXPECT_EQ(call("fetch_build", {{"champion", "Ahri"}, {"role", "mid"}, {"opponent", nullptr}}),
              found);
    // No role and no file with a games count: nothing to infer from.
    EXPECT_EQ(call("fetch_build", {{"champion", "Ahri"}, {"role", ""}}),
              err(R"(unknown role: "")"));
    EXPECT_EQ(call("fetch_build", {{"champion", "Ahri"}, {"role", "Mid Lane"}}),
              err(R"(unknown role: "Mid Lane")"));
    EXPECT_EQ(call("fetch_build", {{"champion", "Kai'Sa"}, {"role", "bot"}}),
              err(R"(invalid champion key: "Kai'Sa")"));
}

}  // namespace
}  // namespace qf
