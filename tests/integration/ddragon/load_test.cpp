// Loading the catalogue from a fake origin: one load shared by concurrent callers, failures
// that are not kept, the order in which failures win, and time-outs.
#include <algorithm>
#include <array>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/parse.hpp>

#include "ddragon/state.hpp"
#include "fake_origin.hpp"

namespace qf::ddragon::test {
namespace {

namespace asio = boost::asio;
using ::testing::StartsWith;
using Answer = std::expected<std::string, std::string>;

// A state on a runtime of two workers; each call runs as a task of its own strand, as commands do.
class Loader {
public:
    // The work guard keeps io_.run() from returning while nothing is queued, so both workers stay
    // up between calls. The state is created before the threads start, and a creation error is
    // thrown so the test fails at once.
    explicit Loader(const std::string& origin,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30))
        : work_(io_.get_executor()) {
        auto state = DdragonState::create(io_.get_executor(), origin, timeout);
        if (!state) throw std::runtime_error(net::describe(state.error()));
        state_ = std::move(*state);
        for (auto& t : threads_) t = std::thread([this] { io_.run(); });
    }
    // Order matters here. Dropping the guard lets run() return once idle, and this reference to
    // the state goes while the context still exists. stop() then ends whatever is still queued, so
    // the joins cannot hang.
    ~Loader() {
        work_.reset();
        state_.reset();
        io_.stop();
        for (auto& t : threads_) t.join();
    }

    // Each call copies the state pointer into its own coroutine on a fresh strand, so two start()
    // calls can run on the two workers at once. Errors become their text, so answers compare as
    // plain strings.
    std::future<Answer> start() {
        auto call = [](std::shared_ptr<DdragonState> state) -> asio::awaitable<Answer> {
            auto reply = co_await state->reply_json();
            if (!reply) co_return std::unexpected(describe_ddragon_error(reply.error()));
            co_return std::move(*reply);
        };
        return asio::co_spawn(asio::make_strand(io_), call(state_), asio::use_future);
    }
    // Blocks the calling thread on the future until the coroutine has answered.
    Answer call() { return start().get(); }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::shared_ptr<DdragonState> state_;
    std::thread threads_[2];
};

// These are the fake origin's default documents: 171 champions, 18 spells and perk 8112 named
// Electrocute. An ASSERT failure inside this void helper returns from the helper only, and the
// test goes on.
void expect_real_catalogue(const Answer& answer, std::string_view version = "15.22.1") {
    ASSERT_TRUE(answer) << answer.error();
    const auto value = boost::json::parse(*answer);
    EXPECT_EQ(value.at("version").as_string(), version);
    EXPECT_EQ(value.at("champions").as_array().size(), 171U);
    EXPECT_EQ(value.at("spells").as_object().size(), 18U);
    EXPECT_EQ(value.at("perkNames").at("8112"), "Electrocute");
}

TEST(Load, ConcurrentFirstCallsShareOneLoadThatOutlivesTheOrigin) {
    FakeOrigin origin;
    Loader loader(origin.url());
    // Both futures are started before either is awaited, so the second caller arrives while the
    // first load is still in flight.
    auto first = loader.start();
    auto second = loader.start();
    const auto a = first.get();
    const auto b = second.get();
    expect_real_catalogue(a);
    EXPECT_EQ(a, b);
    for (const auto* document :
         {"versions.json", "champion.json", "summoner.json", "runesReforged.json"})
        EXPECT_EQ(origin.requests(document), 1U) << document;
    // One request per document and four in all prove that the two callers shared a single load.
    EXPECT_EQ(origin.requests(), 4U);

    // With the origin gone, a further call can only succeed from the kept catalogue.
    origin.stop();
    EXPECT_EQ(loader.call(), a);
}

TEST(Load, FailuresAreAnsweredAndTheNextCallLoadsAgain) {
    // Every expected message starts with one of these two prefixes: transport and status failures
    // use the first, content that fails to parse uses the second.
    const std::string unreachable = "could not reach Data Dragon: ";
    const std::string unreadable = "Data Dragon answered something we could not read: ";
    const net::test::Reply garbage{.body = "<html>oops</html>"};
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, net::test::Reply>> replies;
        std::string expected;  // {} stands for the origin; ends in "…" when only the start counts
        bool documents_fetched;
    };
    // Each case overrides only the listed documents, and every other document gets the origin's
    // normal reply. Where two documents fail, the expected text names the one that wins, so these
    // cases pin the order of precedence.
    const std::vector<Case> cases = {
        {"version list 503",
         {{"versions.json", {.status = 503}}},
         unreachable + "503 Service Unavailable for {}/api/versions.json",
         false},
        {"empty version list",
         {{"versions.json", {.body = " [ ] "}}},
         unreadable + "versions.json was empty",
         false},
        {"text after the version list",
         {{"versions.json", {.body = R"(["15.22.1"] [)"}}},
         unreadable + "versions.json: trailing characters at line 1 column 13",
         false},
        {"summoner 404 beats champion garbage",
         {{"summoner.json", {.status = 404}}, {"champion.json", garbage}},
         unreachable + "404 Not Found for {}/cdn/15.22.1/data/en_US/summoner.json",
         true},
        {"champion beats runes",
         {{"champion.json", {.status = 500}}, {"runesReforged.json", {.status = 404}}},
         unreachable + "500 Internal Server Error for {}/cdn/15.22.1/data/en_US/champion.json",
         true},
        {"a status without a phrase",
         {{"runesReforged.json", {.status = 599}}},
         unreachable + "599 <unknown status code> for {}/cdn/15.22.1/data/en_US/runesReforged.json",
         true},
        {"champion garbage beats runes garbage",
         {{"champion.json", garbage}, {"runesReforged.json", garbage}},
         unreadable + "champion.json: expected value at line 1 column 1",
         true},
        {"summoner cut short",
         {{"summoner.json", {.body = R"({"data":{"SummonerFlash":)"}}},
         unreadable + "summoner.json: EOF while parsing a value at line 1 column 25",
         true},
        {"a body over the cap",
         {{"runesReforged.json", {.body = std::string(net::default_body_limit + 1, ' ')}}},
         unreachable + "…",
         true},
        // The status is known before the body: it is what the answer says, whatever follows.
        {"a 404 with a body over the cap",
         {{"runesReforged.json",
           {.status = 404, .body = std::string(net::default_body_limit + 1, ' ')}}},
         unreachable + "404 Not Found for {}/cdn/15.22.1/data/en_US/runesReforged.json",
         true},
    };
    // Each case gets its own origin and loader, so request counts and loaded state never carry
    // over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOrigin origin;
        for (const auto& [document, reply] : c.replies) origin.answer(document, reply);
        Loader loader(origin.url());

        const auto failed = loader.call();
        ASSERT_FALSE(failed);
        std::string expected = c.expected;
        // The origin's URL holds a port known only at run time, so the {} placeholder is filled in
        // here.
        if (const auto at = expected.find("{}"); at != std::string::npos)
            expected.replace(at, 2, origin.url());
        // "…" takes three bytes in UTF-8, hence size() - 3. Only the prefix is compared, because
        // the rest of the message is not pinned.
        if (expected.ends_with("…"))
            EXPECT_THAT(failed.error(), StartsWith(expected.substr(0, expected.size() - 3)));
        else
            EXPECT_EQ(failed.error(), expected);
        // A failed document does not stop the other two.
        const std::size_t each = c.documents_fetched ? 1 : 0;
        // When the version list fails, no document is asked for (0). Otherwise each of the three
        // is fetched exactly once, even though one of them failed.
        for (const auto* document : {"champion.json", "summoner.json", "runesReforged.json"})
            EXPECT_EQ(origin.requests(document), each) << document;

        expect_real_catalogue(loader.call());
        // The retry fetches the version list again, so its count reaches 2 while the first
        // attempt's count stays in it.
        EXPECT_EQ(origin.requests("versions.json"), 2U);
    }
}

// An empty first version is not rejected. The version path segment is simply empty (/cdn//data/…),
// and the catalogue reports version "".
TEST(Load, AnEmptyFirstVersionIsUsedAsItIs) {
    FakeOrigin origin("");
    Loader loader(origin.url());
    expect_real_catalogue(loader.call(), "");
    EXPECT_THAT(origin.targets(),
                ::testing::UnorderedElementsAre(
                    "/api/versions.json", "/cdn//data/en_US/champion.json",
                    "/cdn//data/en_US/summoner.json", "/cdn//data/en_US/runesReforged.json"));
}

TEST(Load, NonAsciiNamesArriveIntact) {
    FakeOrigin origin;
    // Only the runes document is replaced. The name of perk 8112 must come through parsing and
    // re-serialisation as the same UTF-8 text.
    origin.answer_body("runesReforged.json", korean_runes(), false);
    Loader loader(origin.url());
    const auto answer = loader.call();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(boost::json::parse(*answer).at("perkNames").at("8112"), "감전");
}

TEST(Load, AStalledDocumentTimesOutAndTheWaitingCallLoadsAfresh) {
    FakeOrigin origin;
    origin.answer("runesReforged.json", {.body = "[]", .stall_after_head = true});
    // The origin sends the head of the runes reply and then holds its body, so the 300 ms timeout
    // ends the loading call.
    Loader loader(origin.url(), std::chrono::milliseconds(300));
    // Whichever call loads first meets the stall; the other waits for it, then loads afresh.
    auto a = loader.start();
    auto b = loader.start();
    auto answers = std::array{a.get(), b.get()};
    // Sorting by has_value puts false first, so answers[0] is the failed call whichever future it
    // came from.
    std::ranges::sort(answers, {}, [](const Answer& answer) { return answer.has_value(); });
    const auto& timed_out = answers[0];
    ASSERT_FALSE(timed_out);
    // The port is the part of the origin URL after its last colon. The message must name the
    // peer's address and port, then the time bound.
    EXPECT_THAT(timed_out.error(),
                StartsWith("could not reach Data Dragon: no complete answer from 127.0.0.1:" +
                           origin.url().substr(origin.url().rfind(':') + 1) + " within "));
    expect_real_catalogue(answers[1]);
    // Two of each: the load that timed out, and the fresh load made by the waiting caller after
    // it.
    EXPECT_EQ(origin.requests("versions.json"), 2U);
    EXPECT_EQ(origin.requests("runesReforged.json"), 2U);
}

}  // namespace
}  // namespace qf::ddragon::test
