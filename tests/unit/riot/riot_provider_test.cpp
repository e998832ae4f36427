/*
 * Exercises RiotProvider against real build files written under a temporary folder laid out as
 * root/champion/role.json, checking both fetch and infer_role. The fixture gives each provider the
 * executor of a two-thread pool and drives each coroutine to completion on a fresh io_context, so
 * every test runs synchronously. shown flattens each outcome into one string: either the written
 * result JSON or "error: " plus the described provider error. One EXPECT_EQ then checks the whole
 * result. Cases cover complete and minimal files, missing data, bad keys, read failures, the size
 * cap, malformed content, role inference and concurrent lookups.
 */
#include "build_data/riot/riot_provider.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include "build_data/build_result_json.hpp"
#include "test_pki.hpp"

namespace qf {
namespace {

namespace fs = std::filesystem;

// The example file of the format, every member present.
const std::string complete_file = [] {
    // Loaded once during static initialisation from the source tree, opened in binary mode so the
    // bytes reach the files the tests write unchanged.
    std::ifstream in(QF_SOURCE_DIR "/tests/data/build_files/complete.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}();

class RiotProviderTest : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(root_); }

    // Creates the champion folder on demand and overwrites root/champion/role.json with the text,
    // returning its path; role is the word used in file names, such as middle or jungle.
    fs::path write(std::string_view champion, std::string_view role, std::string_view text) {
        const auto folder = root_ / champion;
        fs::create_directories(folder);
        const auto path = folder / (std::string(role) + ".json");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Each call builds a fresh provider bound to the fixture's pool, so work it hands to that
    // executor runs on pool threads rather than on the io_context that run drives.
    RiotProvider provider(fs::path root, std::string label = "quillforge") {
        return RiotProvider(std::move(root), std::move(label), pool_.get_executor());
    }
    RiotProvider provider() { return provider(root_); }

    // Blocks the test thread: it spawns the coroutine on a private io_context, runs it until no
    // work is left, then returns the value through the future, or rethrows what the coroutine
    // threw.
    template <class T>
    static T run(boost::asio::awaitable<T> task) {
        boost::asio::io_context context;
        auto done = boost::asio::co_spawn(context, std::move(task), boost::asio::use_future);
        context.run();
        return done.get();
    }

    // Only key, optional display name and role are set; opponent and id stay empty so tests opt in
    // to them. The designated initialisers must follow BuildRequest's member order.
    static BuildRequest request(std::string key, Role role,
                                std::optional<std::string> name = std::nullopt) {
        return {.champion_key = std::move(key),
                .champion_name = std::move(name),
                .opponent = std::nullopt,
                .champion_id = std::nullopt,
                .role = role};
    }

    FetchOutcome fetch(const RiotProvider& p, const BuildRequest& r) { return run(p.fetch(r)); }
    // A new default provider per call, rooted at root_ with the default label, so no provider
    // state carries from one fetch to the next.
    FetchOutcome fetch(const BuildRequest& r) { return fetch(provider(), r); }

    // Serialises through the same writer as real results, so expected strings pin exact member
    // order and which empty fields are omitted.
    static std::string json_of(const BuildResult& result) {
        json::Writer w;
        write_build_result(w, result);
        return std::move(w).take();
    }
    // The JSON of a result, or the message of its error.
    static std::string shown(const FetchOutcome& outcome) {
        return outcome ? json_of(*outcome) : "error: " + describe_provider_error(outcome.error());
    }

    boost::asio::thread_pool pool_{2};
    net::test::TempDir dir_;
    // Declared after dir_ so the temporary folder exists when this path is formed; SetUp then
    // creates the folder on disk.
    fs::path root_ = dir_.path() / "builds";
};

TEST_F(RiotProviderTest, LabelIsTheConfiguredOne) {
    // The label is passed through untouched, an empty one included.
    EXPECT_EQ(provider(root_, "Local builds").provider_label(), "Local builds");
    EXPECT_EQ(provider(root_, "").provider_label(), "");
}

TEST_F(RiotProviderTest, CompleteFile) {
    write("Ahri", "middle", complete_file);
    auto req = request("Ahri", Role::middle);
    req.opponent = "Zed";  // a file never carries a matchup
    // The source block joins the configured label to the file's patch, region, tier and date;
    // situational groups that have no stats are written without a stats member.
    EXPECT_EQ(
        shown(fetch(provider(root_, "Local builds"), req)),
        R"({"status":"found","champion":{"key":"Ahri","name":"Ahri","id":103},"role":"middle",)"
        R"("source":{"providerLabel":"Local builds","patch":"16.17.1","region":"global",)"
        R"("tier":"Diamond","updatedAt":"2025-06-18"},)"
        R"("stats":{"games":5400,"winRate":0.512,"pickRate":0.094,"banRate":0.031},)"
        R"("items":{"starters":[{"items":[{"id":1056},{"id":2003},{"id":2003}],)"
        R"("stats":{"games":2000,"winRate":0.514}}],)"
        R"("boots":[{"items":[{"id":3020}],"stats":{"games":1520,"winRate":0.518}}],)"
        R"("core":[{"items":[{"id":6655},{"id":4645},{"id":3089}],)"
        R"("stats":{"games":1200,"winRate":0.537},"label":"Core build"}],)"
        R"("situational":[{"items":[{"id":3157}]},{"items":[{"id":3135}]}]},)"
        R"("runes":[{"primaryStyle":8100,"secondaryStyle":8200,"primary":[8112,8139,8138,8135],)"
        R"("secondary":[8226,8210],"shards":[5008,5008,5001],)"
        R"("stats":{"games":4210,"winRate":0.519},"label":"Runes"}],)"
        R"("summoners":[{"spells":[{"id":4},{"id":14}],"stats":{"games":5400,"winRate":0.511}}],)"
        R"("skills":{"priority":["Q","W","E"],)"
        R"("order":["Q","W","E","Q","Q","R","Q","W","Q","W","R","W","W","E","E","R","E","E"]}})");
}

TEST_F(RiotProviderTest, MinimalFileFallsBackToTheRequest) {
    // One empty group is enough for a build; an empty statistics block is left out.
    write("Ahri", "middle", R"({"stats":{},"items":{"core":[{}]}})");
    auto req = request("Ahri", Role::middle);
    req.champion_id = 103;
    // With no champion block in the file, both key and name come from the request key and the id
    // from the request; source holds only providerLabel, and skills is written even when empty.
    EXPECT_EQ(shown(fetch(req)),
              R"({"status":"found","champion":{"key":"Ahri","name":"Ahri","id":103},)"
              R"("role":"middle","source":{"providerLabel":"quillforge"},)"
              R"("items":{"core":[{"items":[]}]},"skills":{}})");

    // A display name from the request replaces the key as name, and with no id the id member is
    // dropped rather than written as null.
    req.champion_name = "Ahri the Fox";
    req.champion_id.reset();
    EXPECT_EQ(shown(fetch(req)),
              R"({"status":"found","champion":{"key":"Ahri","name":"Ahri the Fox"},)"
              R"("role":"middle","source":{"providerLabel":"quillforge"},)"
              R"("items":{"core":[{"items":[]}]},"skills":{}})");
}

TEST_F(RiotProviderTest, FileChampionWinsOverTheRequest) {
    write(
        "MonkeyKing", "jungle",
        R"({"champion":{"key":"monkeyking","name":"Wukong","id":62},"items":{"boots":[{"items":[3047]}]}})");
    // Key, name and id in the file's champion block all replace the request's, even a key that
    // differs only in case; the boots group lists a bare item number, which still yields a build.
    auto req = request("MonkeyKing", Role::jungle, "Monkey");
    req.champion_id = 1;
    auto result = fetch(req);
    ASSERT_TRUE(result && result->build());
    EXPECT_EQ(result->build()->champion.key, "monkeyking");
    EXPECT_EQ(result->build()->champion.name, "Wukong");
    EXPECT_EQ(result->build()->champion.id, 62U);
}

TEST_F(RiotProviderTest, NoDataTexts) {
    const auto no_file =
        R"({"status":"noData","championKey":"Ahri","championName":"Ahri","role":"top",)"
        R"("detail":"no build data for Ahri top yet"})";
    // dataRoot, champion folder and file missing all read the same.
    EXPECT_EQ(shown(fetch(provider(dir_.path() / "missing"), request("Ahri", Role::top))), no_file);
    // root_ exists but has no Ahri folder.
    EXPECT_EQ(shown(fetch(request("Ahri", Role::top))), no_file);
    write("Ahri", "middle", complete_file);
    // A file for another role does not stand in for the requested one.
    EXPECT_EQ(shown(fetch(request("Ahri", Role::top))), no_file);

    // A display name replaces the key in the detail and as championName.
    EXPECT_EQ(
        shown(fetch(request("Ahri", Role::top, "Ahri, the Nine-Tailed Fox"))),
        R"({"status":"noData","championKey":"Ahri","championName":"Ahri, the Nine-Tailed Fox",)"
        R"("role":"top","detail":"no build data for Ahri, the Nine-Tailed Fox top yet"})");

    // Blank files (Unicode white space too) count as missing.
    write("Ahri", "top", " \n\t\r\f\v\u00A0\u3000 ");
    // The text mixes ASCII white space with two non-ASCII space characters, so the blank check has
    // to look beyond ASCII.
    EXPECT_EQ(shown(fetch(request("Ahri", Role::top))), no_file);
    write("Ahri", "top", "");
    EXPECT_EQ(shown(fetch(request("Ahri", Role::top))), no_file);

    // No group in any of the four lists.
    write("Ahri", "utility", R"({"items":{"starters":[],"core":[]},"runes":[{"primary":[8112]}]})");
    EXPECT_EQ(shown(fetch(request("Ahri", Role::utility, "Ahri"))),
              R"({"status":"noData","championKey":"Ahri","championName":"Ahri","role":"utility",)"
              R"("detail":"build data for Ahri utility has no items yet"})");
    // An empty object is valid data with no items, so it gets the no-items text, not the
    // missing-file one.
    write("Ahri", "jungle", "{}");
    EXPECT_EQ(shown(fetch(request("Ahri", Role::jungle))),
              R"({"status":"noData","championKey":"Ahri","championName":"Ahri","role":"jungle",)"
              R"("detail":"build data for Ahri jungle has no items yet"})");
}

TEST_F(RiotProviderTest, InvalidKeyTouchesNoFile) {
    // "../Ahri" would leave the data folder; it must fail before any path is formed.
    write("Ahri", "top", complete_file);
    // Each key is refused: a parent step, the empty key, a path separator, a quote and escaped
    // non-ASCII bytes. Both entry points return the same error value, carrying the key unchanged.
    for (const auto* key : {"../Ahri", "", "Ahri/top", "Kai'Sa", "Ahr\xC3\xAD"}) {
        auto result = fetch(request(key, Role::top));
        ASSERT_FALSE(result) << key;
        EXPECT_EQ(result.error(), ProviderError::invalid_champion_key(key));
        // infer_role checks the key the same way before it looks at any folder.
        auto role = run(provider().infer_role(key));
        ASSERT_FALSE(role);
        EXPECT_EQ(role.error(), ProviderError::invalid_champion_key(key));
    }
}

TEST_F(RiotProviderTest, ReadFailuresAreIoErrors) {
    // A directory where the file should be.
    fs::create_directories(root_ / "Ahri" / "top.json");
    // The OS error text and number follow the path in the message.
    EXPECT_EQ(shown(fetch(request("Ahri", Role::top))), "error: could not read " +
                                                            (root_ / "Ahri" / "top.json").string() +
                                                            ": Is a directory (os error 21)");

    // Text that is not UTF-8.
    const auto latin1 = write("Ahri", "jungle", "{\"patch\":\"caf\xE9\"}");
    EXPECT_EQ(shown(fetch(request("Ahri", Role::jungle))),
              "error: could not read " + latin1.string() + ": stream did not contain valid UTF-8");

    // A FIFO must fail rather than wait for a writer that never comes.
    const auto fifo = root_ / "Ahri" / "middle.json";
    // Creating a FIFO needs POSIX; no writer ever opens it, so the fetch below must return on its
    // own.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto result = fetch(request("Ahri", Role::middle));
    ASSERT_FALSE(result);
    // Only the kind and the path in text are pinned; the reason is left to the platform.
    EXPECT_EQ(result.error().kind, ProviderErrorKind::Io);
    EXPECT_EQ(result.error().text, fifo.string());

    // The champion "folder" is a file: it exists, so it is not a missing build.
    std::ofstream(root_ / "Zed", std::ios::binary) << "x";
    // Reaching Zed/top.json through a regular file gives ENOTDIR, reported as a read error rather
    // than as noData.
    EXPECT_EQ(shown(fetch(request("Zed", Role::top))), "error: could not read " +
                                                           (root_ / "Zed" / "top.json").string() +
                                                           ": Not a directory (os error 20)");
}

// The cap is 4 MiB; a file of exactly that size is still read, one byte more is not.
TEST_F(RiotProviderTest, FilesOverTheCapAreRefusedBeforeTheyAreRead) {
    constexpr std::uintmax_t cap = 4 * 1024 * 1024;
    // A whole build, then blanks up to `size`, or a sparse run of zero bytes.
    const auto sized = [&](Role role, std::uintmax_t size, bool sparse) {
        const auto path = write(
            "Ahri", role_word(role),
            sparse ? complete_file : complete_file + std::string(size - complete_file.size(), ' '));
        // A no-op for padded files, whose length already equals size.
        fs::resize_file(path, size);
        return path;
    };
    sized(Role::middle, cap, false);
    auto read = fetch(request("Ahri", Role::middle));
    ASSERT_TRUE(read && read->build()) << shown(read);

    // The message shows 4194305 (cap + 1) as a byte count and 67108864, an exact multiple of 1
    // MiB, as 64 MiB.
    const struct {
        Role role;
        std::uintmax_t size;
        bool sparse;
        std::string shown;
    } refused[] = {
        {Role::top, cap + 1, false, "4194305 bytes"},
        {Role::jungle, 64 * 1024 * 1024, true, "64 MiB"},
    };
    for (const auto& c : refused) {
        const auto path = sized(c.role, c.size, c.sparse);
        EXPECT_EQ(shown(fetch(request("Ahri", c.role))),
                  "error: could not read " + path.string() + ": the file is " + c.shown +
                      ", more than the 4 MiB a build file may hold")
            << c.shown;
    }
    // The inference stops at the first file it cannot read, the oversized top file.
    auto role = run(provider().infer_role("Ahri"));
    ASSERT_FALSE(role);
    // Top and jungle are both oversized and the error names top, so top is visited before jungle.
    EXPECT_EQ(role.error(),
              ProviderError::io((root_ / "Ahri" / "top.json").string(),
                                "the file is 4194305 bytes, more than the 4 MiB a build file may "
                                "hold"));
}

TEST_F(RiotProviderTest, PoolThatCannotRunTheReadIsAnIoError) {
    write("Ahri", "top", complete_file);
    // Held in a unique_ptr so the pool can be destroyed partway through the test, after the read
    // has been queued on it. Once stopped and joined it still accepts work but never runs it.
    auto stopped = std::make_unique<boost::asio::thread_pool>(1);
    stopped->stop();
    stopped->join();
    const RiotProvider p(root_, "quillforge", stopped->get_executor());
    const auto req = request("Ahri", Role::top);

    boost::asio::io_context context;
    auto done = boost::asio::co_spawn(context, p.fetch(req), boost::asio::use_future);
    context.poll();   // the read is handed to the pool, which never runs it
    stopped.reset();  // dropping the unrun read reports it
    context.run();
    auto result = done.get();
    ASSERT_FALSE(result);
    // The unrun read comes back as an io error carrying the file path and a fixed reason, rather
    // than hanging or throwing.
    EXPECT_EQ(result.error(),
              ProviderError::io((root_ / "Ahri" / "top.json").string(), "background task failed"));
}

TEST_F(RiotProviderTest, MalformedFiles) {
    // Every case rewrites the same middle file, so path holds for each; messages give the parser's
    // reason with line and column counted from 1.
    const auto path = write("Ahri", "middle", "{\n  \"patch\": \"16.1\",\n}\n").string();
    EXPECT_EQ(shown(fetch(request("Ahri", Role::middle))),
              "error: " + path + " is not valid build data: trailing comma at line 3 column 1");

    // A member repeated within one object is refused outright.
    write("Ahri", "middle", R"({"items":{"core":[{"items":[1],"items":[2]}]}})");
    EXPECT_EQ(
        shown(fetch(request("Ahri", Role::middle))),
        "error: " + path + " is not valid build data: duplicate field `items` at line 1 column 38");

    // runes must be a list, so an object there is a type error.
    write("Ahri", "middle", "{\"runes\": {\"primary\": [8112]}}");
    EXPECT_EQ(shown(fetch(request("Ahri", Role::middle))),
              "error: " + path +
                  " is not valid build data: invalid type: map, expected a sequence at line 1 "
                  "column 10");

    // Versions above 1 are refused with a message asking for an update.
    write("Ahri", "middle", R"({"schemaVersion":2,"items":{"core":[{}]}})");
    EXPECT_EQ(shown(fetch(request("Ahri", Role::middle))),
              "error: " + path +
                  " is not valid build data: schema version 2 is newer than this app understands "
                  "(it reads up to 1); update quillforge");

    // A role member that disagrees with the file's name is refused as malformed, with the path and
    // a reason.
    write("Ahri", "middle", R"({"role":"top","items":{"core":[{}]}})");
    auto wrong_role = fetch(request("Ahri", Role::middle));
    ASSERT_FALSE(wrong_role);
    EXPECT_EQ(wrong_role.error(), ProviderError::malformed_file(
                                      path, "file declares role top but is filed under middle"));

    // Version 0 and a matching role pass.
    write("Ahri", "middle", R"({"schemaVersion":0,"role":"middle","items":{"core":[{}]}})");
    auto fine = fetch(request("Ahri", Role::middle));
    ASSERT_TRUE(fine && fine->build()) << shown(fine);
}

TEST_F(RiotProviderTest, InferRolePicksTheMostGames) {
    // Fails the test if inference errors, then returns the role or nullopt.
    auto infer = [&](const std::string& key) -> std::optional<Role> {
        auto outcome = run(provider().infer_role(key));
        EXPECT_TRUE(outcome) << describe_provider_error(outcome.error());
        return outcome ? *outcome : std::nullopt;
    };
    EXPECT_EQ(infer("Ahri"), std::optional<Role>());  // no folder at all

    // Only stats.games decides: the jungle file has no items yet still counts. Jungle and bottom
    // tie at 500.
    write("Ahri", "jungle", R"({"stats":{"games":500}})");
    write("Ahri", "bottom", R"({"stats":{"games":500},"items":{"core":[{}]}})");
    write("Ahri", "utility", R"({"stats":{"games":499}})");
    EXPECT_EQ(infer("Ahri"), Role::jungle);  // ties keep the earlier role

    // More games wins whatever the order; files that cannot answer are passed over.
    write("Ahri", "top", "{ not json");
    // top is malformed JSON and skipped. middle declares a newer schema and the wrong role, yet
    // its 501 games still win, so the checks fetch applies are not made here.
    write("Ahri", "middle", R"({"schemaVersion":9,"role":"top","stats":{"games":501}})");
    EXPECT_EQ(infer("Ahri"), Role::middle);

    // None of these has stats.games: one is blank, one has only a win rate, one has games inside a
    // core group. So no role is chosen.
    write("Lux", "top", "   \n");
    write("Lux", "jungle", R"({"stats":{"winRate":0.6}})");
    write("Lux", "middle", R"({"items":{"core":[{"games":900}]}})");
    EXPECT_EQ(infer("Lux"), std::optional<Role>());
    write("Lux", "utility", R"({"stats":{"games":0}})");
    EXPECT_EQ(infer("Lux"), Role::utility);  // zero still counts when nothing came before
}

// Unlike malformed content, a read error ends inference even though middle holds a usable count.
TEST_F(RiotProviderTest, InferRoleStopsAtAnUnreadableFile) {
    fs::create_directories(root_ / "Ahri" / "top.json");
    write("Ahri", "middle", R"({"stats":{"games":500}})");
    auto role = run(provider().infer_role("Ahri"));
    ASSERT_FALSE(role);
    EXPECT_EQ(role.error(), ProviderError::io((root_ / "Ahri" / "top.json").string(),
                                              "Is a directory (os error 21)"));
}

// One const provider serves 16 fetches of the same file, spawned on one io_context that four
// threads run at once; each fetch must produce a build.
TEST_F(RiotProviderTest, ConcurrentLookupsOnManyWorkers) {
    write("Ahri", "middle", complete_file);
    const auto p = provider();
    const auto req = request("Ahri", Role::middle);
    boost::asio::io_context context;
    std::vector<std::future<FetchOutcome>> results;
    for (int i = 0; i < 16; ++i)
        results.push_back(boost::asio::co_spawn(context, p.fetch(req), boost::asio::use_future));
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back([&] { context.run(); });
    for (auto& w : workers) w.join();
    for (auto& r : results) {
        auto outcome = r.get();
        ASSERT_TRUE(outcome && outcome->build());
    }
}

}  // namespace
}  // namespace qf
