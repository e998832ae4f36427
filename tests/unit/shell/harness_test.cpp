// The harness's line contract, driven through its real stdin/stdout.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <fmt/format.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "harness_env.hpp"
#include "harness_process.hpp"

namespace {

namespace fs = std::filesystem;

// The harness process's exit status, its stdout split into lines, and its stderr text.
struct Run {
    int status = -1;
    std::vector<std::string> lines;
    std::string err;
};

Run run_harness(const std::string& input) {
    // The process id and a random number make it unlikely that two runs share a folder; the folder
    // is removed once its output is captured.
    auto dir = fs::temp_directory_path() / fmt::format("qf-harness-{}-{}", ::getpid(), std::rand());
    fs::create_directories(dir / "config");
    // An empty configuration folder keeps the user's own settings out of the run, and the
    // League client search stays inside the run's folder.
    const auto harness = qf::test::run_harness(qf::test::harness_env(dir), input, dir);
    Run run;
    run.status = harness.status;
    std::istringstream out(harness.out);
    // getline splits on '\n', so a final newline does not add an empty line.
    for (std::string line; std::getline(out, line);) run.lines.push_back(line);
    run.err = harness.err;
    fs::remove_all(dir);
    return run;
}

// Replies only (events from the program's own background tasks may be interleaved).
std::vector<boost::json::object> replies(const Run& run) {
    std::vector<boost::json::object> out;
    for (const auto& line : run.lines) {
        // as_object throws if a line is not a JSON object, which fails the test.
        auto v = boost::json::parse(line).as_object();
        EXPECT_TRUE(v.contains("id") || v.contains("event")) << line;
        if (v.contains("id")) out.push_back(v);
    }
    return out;
}

TEST(Harness, AnswersEveryRequestThenEndsAtEndOfInput) {
    auto run = run_harness(
        "{\"id\": 1, \"cmd\": \"source_label\"}\n"
        "\n"
        "{\"id\": 2, \"cmd\": \"no_such_command\", \"args\": {}}\n"
        "{\"id\": 18446744073709551615, \"cmd\": \"source_label\", \"args\": null}\n");
    EXPECT_EQ(run.status, 0);
    auto got = replies(run);
    // Four input lines give three replies because the blank line is skipped.
    ASSERT_EQ(got.size(), 3u) << run.err;
    EXPECT_EQ(got[0]["id"], 1);
    EXPECT_TRUE(got[0]["ok"].is_string());
    EXPECT_EQ(got[1]["id"], 2);
    EXPECT_EQ(got[1]["err"], "command \"no_such_command\" not found");
    // The largest 64-bit unsigned id comes back exactly, so ids are not narrowed on the way
    // through.
    EXPECT_EQ(got[2]["id"].as_uint64(), 18446744073709551615ull);
    // A null args is treated like an empty one, so the answer matches the first request's.
    EXPECT_EQ(got[2]["ok"], got[0]["ok"]);
}

TEST(Harness, LinesAreCompactObjectsWithOneKindEach) {
    auto run = run_harness("{\"id\":5,\"cmd\":\"source_label\",\"args\":{}}\n");
    ASSERT_FALSE(run.lines.empty());
    for (const auto& line : run.lines) {
        auto v = boost::json::parse(line).as_object();
        // serialize writes compact JSON, so equality means the line has no extra whitespace.
        EXPECT_EQ(boost::json::serialize(v), line) << "not compact";
        if (v.contains("id")) {
            // A reply holds exactly the id and one of ok or err.
            EXPECT_EQ(v.size(), 2u);
            EXPECT_TRUE(v.contains("ok") || v.contains("err"));
        } else {
            EXPECT_EQ(v.size(), 2u);
            EXPECT_TRUE(v["event"].is_string());
            EXPECT_TRUE(v.contains("payload"));
        }
    }
}

TEST(Harness, UnreadableRequestsAreAnsweredOrReported) {
    auto run = run_harness(
        "not json\n"
        "{\"cmd\":\"source_label\"}\n"
        "{\"id\":3}\n"
        "{\"id\":4,\"cmd\":\"source_label\",\"args\":[1]}\n");
    EXPECT_EQ(run.status, 0);
    auto got = replies(run);
    // "not json" and the line without an id get no reply, {"id":3} fails for lack of a command,
    // and array args are refused.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["id"], 3);
    EXPECT_TRUE(got[0]["err"].is_string());
    EXPECT_EQ(got[1]["id"], 4);
    EXPECT_EQ(got[1]["err"], "command \"source_label\" needs its arguments as a JSON object");
    // Both ignored lines are reported, each as one prefixed line.
    std::istringstream err(run.err);
    int reported = 0;
    for (std::string line; std::getline(err, line);) {
        if (line.find("ignored") != std::string::npos) {
            EXPECT_TRUE(line.starts_with("quillforge: ")) << line;
            ++reported;
        }
    }
    // The unparsable line and the id-less line are the two reported on stderr.
    EXPECT_EQ(reported, 2);
}

TEST(Harness, EmptyInputEndsAtOnce) {
    // With no input, the harness must still exit with status 0.
    auto run = run_harness("");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(replies(run).empty());
}

}  // namespace
