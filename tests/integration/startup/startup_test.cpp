// The start-up hook through quillforge-harness: configuration sources, its log lines and the
// states it registers.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness_env.hpp"
#include "harness_process.hpp"

namespace qf::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test gets its own folder, named after the process id and the test, holding the
// configuration folder; the harness runs with that folder as its working directory.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("qf-startup-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same pid and test name may have left.
        fs::remove_all(root_);
        fs::create_directories(config_dir());
        env_ = harness_env(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path config_dir() const { return root_ / "config" / "com.quillforge.desktop"; }
    std::string config_path() const { return (config_dir() / "providers.json").string(); }
    void write_config(std::string_view text) const { std::ofstream(config_path()) << text; }

    // The default input asks for two answers, ids 1 and 2, which opgg_label, riot_label and
    // settings_line match.
    HarnessRun run(std::string input = R"({"id":1,"cmd":"source_label"})"
                                       "\n"
                                       R"({"id":2,"cmd":"client_settings"})"
                                       "\n") {
        auto result = run_harness(env_, input, root_);
        // EXPECT rather than ASSERT, so a bad exit is reported with stderr and the output checks
        // still run.
        EXPECT_EQ(result.status, 0) << result.err;
        return result;
    }

    // With "null" this is {"id":2,"ok":{"configFile":"<path>","lockfile":null}}.
    std::string settings_line(std::string_view lockfile_json) const {
        return R"({"id":2,"ok":{"configFile":")" + config_path() + R"(","lockfile":)" +
               std::string(lockfile_json) + "}}";
    }

    fs::path root_;
    std::map<std::string, std::string> env_;
};

// The label answer for the default provider, and the one for the riot provider.
constexpr std::string_view opgg_label = R"({"id":1,"ok":"OP.GG"})";
constexpr std::string_view riot_label = R"({"id":1,"ok":"quillforge"})";

TEST_F(StartupTest, NoFileMeansDefaultsWithoutAWord) {
    const auto r = run();
    EXPECT_THAT(r.out, HasSubstr(opgg_label));
    EXPECT_THAT(r.out, HasSubstr(settings_line("null")));
    EXPECT_THAT(r.err, Not(HasSubstr("using defaults")));
}

TEST_F(StartupTest, NoFileAndARecognisedOverride) {
    // Spaces and capitals are tolerated: " Local " selects the quillforge label.
    env_["QUILLFORGE_PROVIDER"] = " Local ";
    const auto r = run();
    EXPECT_THAT(r.out, HasSubstr(riot_label));
    EXPECT_THAT(r.err, Not(HasSubstr("using defaults")));
}

TEST_F(StartupTest, UnparsableFilesWarnWithThePathTwiceAndIgnoreTheOverride) {
    env_["QUILLFORGE_PROVIDER"] = "riot";
    // Empty, whitespace only, a byte-order mark before valid JSON, a trailing comma, and a lone
    // 0xFF byte. Each one is rejected, and the riot override is dropped with the file.
    for (const std::string_view text :
         {"", " \n\t", "\xEF\xBB\xBF{\"provider\":\"riot\"}", "{\"provider\":\"riot\",}", "\xff"}) {
        write_config(text);
        const auto r = run();
        // The path appears twice: as the message prefix and again in the parser's detail.
        const auto warning = "quillforge: " + config_path() +
                             ": provider configuration is invalid: " + config_path() + ": ";
        EXPECT_THAT(r.err, HasSubstr(warning)) << text;
        EXPECT_THAT(r.err, HasSubstr("; using defaults\n")) << text;
        EXPECT_THAT(r.out, HasSubstr(opgg_label)) << text;
    }
}

TEST_F(StartupTest, AFileInPlaceOfTheConfigurationFolderIsAMissingFolder) {
    // The application's folder, or the configuration folder above it, is a file (ENOTDIR).
    for (const auto& file : {config_dir(), config_dir().parent_path()}) {
        // Removing the whole tree lets the second case start from a file at the higher level.
        fs::remove_all(root_ / "config");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "not a folder";
        env_["QUILLFORGE_PROVIDER"] = "riot";
        auto r = run();
        // An exact empty stderr: a file where a folder should be counts as no configuration and
        // gets no warning.
        EXPECT_EQ(r.err, "") << file;
        EXPECT_THAT(r.out, HasSubstr(riot_label)) << file;  // the override still applies
        env_.erase("QUILLFORGE_PROVIDER");
        r = run();
        EXPECT_EQ(r.err, "") << file;
        EXPECT_THAT(r.out, HasSubstr(opgg_label)) << file;
        EXPECT_THAT(r.out, HasSubstr(settings_line("null"))) << file;
    }
}

TEST_F(StartupTest, AConfigurationThatIsNoSmallRegularFileIsAReadFailure) {
    // A FIFO without a writer would block start-up for good, /dev/zero would never end.
    const struct {
        // name labels a failure, make creates the entry at the configuration path, cause is the
        // expected reason text.
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string cause;
    } cases[] = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"device link", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "not a regular file"},
        {"over 1 MiB",
         [](const fs::path& p) { std::ofstream(p) << std::string(1024 * 1024 + 1, ' '); },
         "file is larger than 1048576 bytes"},
    };
    env_["QUILLFORGE_PROVIDER"] = "riot";
    for (const auto& c : cases) {
        // mkfifo and create_symlink fail on an existing path, so the previous case's entry goes
        // first.
        fs::remove(config_path());
        c.make(config_path());
        const auto r = run();
        EXPECT_THAT(r.err, HasSubstr("quillforge: " + config_path() +
                                     ": provider configuration is invalid: " + config_path() +
                                     ": " + c.cause + "; using defaults\n"))
            << c.name;
        EXPECT_THAT(r.out, HasSubstr(opgg_label)) << c.name;
    }
}

// An unknown override throws out the whole file: its lockfile is not kept, and the path is named
// once.
TEST_F(StartupTest, UnknownOverrideDropsTheFileWithThePathOnce) {
    write_config(R"({"provider":"riot","lockfile":"/tmp/lockfile"})");
    env_["QUILLFORGE_PROVIDER"] = "bogus";
    const auto r = run();
    EXPECT_THAT(r.err,
                HasSubstr("quillforge: " + config_path() +
                          ": provider configuration is invalid: unknown provider \"bogus\""));
    EXPECT_THAT(r.err, HasSubstr("; using defaults\n"));
    EXPECT_THAT(r.out, HasSubstr(opgg_label));
    EXPECT_THAT(r.out, HasSubstr(settings_line("null")));
}

// An empty endpoint is a setup failure with different wording, yet the file's lockfile is still
// reported.
TEST_F(StartupTest, EmptyEndpointFallsBackButKeepsTheLockfile) {
    write_config(R"({"opgg":{"endpoint":""},"lockfile":"/tmp/lockfile"})");
    const auto r = run();
    EXPECT_THAT(r.err, HasSubstr("quillforge: provider setup failed (provider configuration is "
                                 "invalid: opgg.endpoint is empty); using defaults\n"));
    EXPECT_THAT(r.out, HasSubstr(opgg_label));
    EXPECT_THAT(r.out, HasSubstr(settings_line(R"("/tmp/lockfile")")));
}

// A relative dataRoot is looked up beside the harness binary when that folder exists there,
// otherwise in the working directory.
TEST_F(StartupTest, RelativeDataRootJoinsTheResourceFolderOnlyWhenItExists) {
    const auto name = "qf-builds-" + std::to_string(::getpid());
    const auto in_resources = fs::path(QF_HARNESS).parent_path() / name;
    const auto build = R"({"items":{"core":[{}]}})";
    write_config(R"({"provider":"riot","riot":{"dataRoot":")" + name + R"("}})");
    const auto fetch =
        std::string(R"({"id":3,"cmd":"fetch_build","args":{"champion":"Ahri","role":"mid"}})") +
        "\n";

    // Not in the resource folder: stays relative, read against the working directory.
    fs::create_directories(root_ / name / "Ahri");
    // Role "mid" reads middle.json, and the answer reports the role as "middle".
    std::ofstream(root_ / name / "Ahri" / "middle.json") << R"({"items":{"boots":[{}]}})";
    auto r = run(fetch);
    // Only the working-directory copy exists, so its boots list comes back.
    EXPECT_THAT(r.out, HasSubstr(R"("items":{"boots":[{"items":[]}]})"));

    fs::create_directories(in_resources / "Ahri");
    std::ofstream(in_resources / "Ahri" / "middle.json") << build;
    r = run(fetch);
    // This folder lies outside root_, so TearDown would not remove it.
    fs::remove_all(in_resources);
    EXPECT_THAT(
        r.out,
        HasSubstr(R"({"id":3,"ok":{"status":"found","champion":{"key":"Ahri","name":"Ahri"},)"
                  R"("role":"middle","source":{"providerLabel":"quillforge"},)"
                  R"("items":{"core":[{"items":[]}]},"skills":{}}})"));
    EXPECT_THAT(r.err, Not(HasSubstr("using defaults")));
}

// A missing absolute data root stays as written: the fetch answers noData, with no resource-folder
// message and no fallback.
TEST_F(StartupTest, AbsentAbsoluteDataRootIsKeptSilently) {
    write_config(R"({"provider":"riot","riot":{"dataRoot":"/nonexistent/qf-builds"}})");
    const auto r = run(R"({"id":3,"cmd":"fetch_build","args":{"champion":"Ahri","role":"top"}})"
                       "\n");
    EXPECT_THAT(r.out, HasSubstr(R"({"id":3,"ok":{"status":"noData","championKey":"Ahri")"));
    EXPECT_EQ(r.err.find("quillforge: no resource directory"), std::string::npos);
    EXPECT_THAT(r.err, Not(HasSubstr("using defaults")));
}

}  // namespace
}  // namespace qf::test
