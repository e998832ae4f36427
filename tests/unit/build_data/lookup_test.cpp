/*
 * Tests lookup_build. It parses the caller's role text and asks the provider to infer a role only
 * when the text names none. It then treats a blank opponent as none and fetches the build.
 * FakeProvider records the order of its calls and the last request, so each test checks both the
 * result and what reached the provider. Errors from parsing, inference or fetching come back as
 * the unexpected value.
 */
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include "build_data/build_result_json.hpp"
#include "build_data/lookup.hpp"

namespace qf {
namespace {

namespace asio = boost::asio;

// Records what it was asked and answers from its settings.
class FakeProvider final : public BuildProvider {
public:
    // By default inference succeeds with jungle, which the no-role test then expects in the
    // request.
    InferOutcome infer_answer = std::optional<Role>(Role::jungle);
    std::optional<ProviderError> fetch_error;
    // Mutable because the provider interface's methods are const.
    mutable std::vector<std::string> calls;
    mutable std::optional<BuildRequest> last_request;

    std::string_view provider_label() const noexcept override { return "Fake"; }

    asio::awaitable<FetchOutcome> fetch(const BuildRequest& request) const override {
        calls.push_back("fetch");
        last_request = request;
        // Without a set error, fetch answers noData, which is enough here, as the tests inspect
        // the request rather than the build.
        if (fetch_error) co_return std::unexpected(*fetch_error);
        co_return BuildResult::no_data({.champion_key = request.champion_key,
                                        .champion_name = request.champion_key,
                                        .role = request.role,
                                        .detail = "none"});
    }
    asio::awaitable<InferOutcome> infer_role(const std::string& key) const override {
        calls.push_back("infer:" + key);
        co_return infer_answer;
    }
};

// The champion key is always "Ahri"; the handler rethrows any exception from the coroutine, so a
// throw fails the test instead of leaving out empty.
std::expected<BuildLookup, ProviderError> run(const FakeProvider& provider, std::string_view role,
                                              std::optional<std::string_view> opponent,
                                              std::optional<std::uint32_t> id = std::nullopt) {
    asio::io_context io;
    std::optional<std::expected<BuildLookup, ProviderError>> out;
    asio::co_spawn(io, lookup_build(provider, id, "Ahri", role, opponent),
                   [&](std::exception_ptr e, std::expected<BuildLookup, ProviderError> r) {
                       if (e) std::rethrow_exception(e);
                       out = std::move(r);
                   });
    io.run();
    // io.run returns only after the coroutine has finished and the handler has filled out.
    return std::move(*out);
}

TEST(LookupBuild, GivenRoleNeverAsksForInference) {
    FakeProvider p;
    // " MID " is trimmed and read without regard to case, giving middle.
    const auto r = run(p, " MID ", std::nullopt, 103);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->inferred);
    EXPECT_EQ(p.calls, std::vector<std::string>{"fetch"});
    EXPECT_EQ(p.last_request->role, Role::middle);
    EXPECT_EQ(p.last_request->champion_key, "Ahri");
    EXPECT_EQ(p.last_request->champion_id, 103u);
    // lookup_build leaves champion_name unset.
    EXPECT_FALSE(p.last_request->champion_name);
}

TEST(LookupBuild, NoRoleAsksTheProviderFirst) {
    // Blank text and the none words all count as no role, so inference runs first.
    for (const std::string_view role : {"", "   ", "NONE", "Unselected"}) {
        FakeProvider p;
        const auto r = run(p, role, std::nullopt);
        ASSERT_TRUE(r.has_value()) << role;
        EXPECT_TRUE(r->inferred);
        EXPECT_EQ(p.calls, (std::vector<std::string>{"infer:Ahri", "fetch"}));
        EXPECT_EQ(p.last_request->role, Role::jungle);
    }
}

// When inference also yields no role, the error quotes the caller's original text, blanks
// included.
TEST(LookupBuild, NoRoleAnywhereQuotesTheCallersText) {
    for (const auto& [role, message] : std::vector<std::pair<std::string_view, std::string_view>>{
             {"", R"(unknown role: "")"}, {" none ", R"(unknown role: " none ")"}}) {
        FakeProvider p;
        p.infer_answer = std::optional<Role>();
        const auto r = run(p, role, std::nullopt);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(describe_provider_error(r.error()), message);
        EXPECT_EQ(p.calls, std::vector<std::string>{"infer:Ahri"});
    }
}

// Text that names no known role fails before any provider call.
TEST(LookupBuild, UnknownRoleNeverReachesTheProvider) {
    FakeProvider p;
    const auto r = run(p, "Mid Lane", std::nullopt);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(describe_provider_error(r.error()), R"(unknown role: "Mid Lane")");
    EXPECT_TRUE(p.calls.empty());
}

// Blank opponents, including one made only of U+3000, are sent as none; anything else is sent
// untrimmed.
TEST(LookupBuild, OpponentBlankIsNoneOtherwisePassedAsGiven) {
    const struct {
        std::optional<std::string_view> given;
        std::optional<std::string> sent;
    } cases[] = {
        {std::nullopt, std::nullopt}, {"", std::nullopt},
        {" \t\u3000", std::nullopt},  {"Zed", "Zed"},
        {" Zed ", " Zed "},
    };
    for (const auto& c : cases) {
        FakeProvider p;
        ASSERT_TRUE(run(p, "top", c.given).has_value());
        EXPECT_EQ(p.last_request->opponent, c.sent);
    }
}

// Errors from either inference or fetch come back unchanged.
TEST(LookupBuild, PassesProviderErrorsOn) {
    FakeProvider infer_fails;
    infer_fails.infer_answer = std::unexpected(ProviderError::transport("OP.GG", "down"));
    EXPECT_EQ(run(infer_fails, "", std::nullopt).error(),
              ProviderError::transport("OP.GG", "down"));

    FakeProvider fetch_fails;
    fetch_fails.fetch_error = ProviderError::io("x", "y");
    EXPECT_EQ(run(fetch_fails, "top", std::nullopt).error(), ProviderError::io("x", "y"));
}

}  // namespace
}  // namespace qf
