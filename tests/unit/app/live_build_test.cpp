/*
 * Tests the LiveBuild payload and lookup_live_build. The first test checks three LiveBuilds byte
 * for byte: one with a found build, one with no data and one with an error. The second runs
 * lookups against a ScriptedProvider and checks the returned fields and the provider calls
 * recorded, in the order they were made.
 */
#include <gtest/gtest.h>

#include "app/live_build.hpp"
#include "support.hpp"

namespace qf::test {
namespace {

std::string json_of(const LiveBuild& build) {
    json::Writer writer;
    write_live_build(writer, build);
    return std::move(writer).take();
}

TEST(LiveBuild, JsonCarriesAllFiveMembers) {
    ChampionBuild found;
    found.champion = {.key = "Ahri", .name = "Ahri", .id = 103};
    found.role = Role::middle;
    found.source.provider_label = "OP.GG";

    // inferred_role keeps its default of false here, which the expected JSON shows.
    LiveBuild with_build{.champion_key = "Ahri", .position = "middle"};
    with_build.lookup = BuildResult::found(std::move(found));
    LiveBuild no_data{.champion_key = "Zed", .position = "", .inferred_role = true};
    no_data.lookup = BuildResult::no_data(
        {.champion_key = "Zed", .champion_name = "Zed", .role = Role::middle, .detail = ""});
    // position holds a real tab, which is written as \t. The error text holds backslash-t and
    // quotes, which are written as \\t and \". lookup stays empty and is written as null.
    const LiveBuild failed{.champion_key = "Ahri",
                           .position = "mid\tlane",
                           .inferred_role = true,  // never written with an error
                           .error = "unknown role: \"mid\\tlane\""};

    // A found build writes status "found" plus the nested build, with empty items and skills
    // objects and error null.
    EXPECT_EQ(json_of(with_build),
              R"({"championKey":"Ahri","position":"middle","inferredRole":false,)"
              R"("lookup":{"status":"found","champion":{"key":"Ahri","name":"Ahri","id":103},)"
              R"("role":"middle","source":{"providerLabel":"OP.GG"},"items":{},"skills":{}},)"
              R"("error":null})");
    EXPECT_EQ(json_of(no_data),
              R"({"championKey":"Zed","position":"","inferredRole":true,)"
              R"("lookup":{"status":"noData","championKey":"Zed","championName":"Zed",)"
              R"("role":"middle","detail":""},"error":null})");
    EXPECT_EQ(json_of(failed),
              R"({"championKey":"Ahri","position":"mid\tlane","inferredRole":false,)"
              R"("lookup":null,"error":"unknown role: \"mid\\tlane\""})");
}

TEST(LiveBuild, LookupOutcomesBecomePayloads) {
    auto scripted = std::make_shared<ScriptedProvider>();
    auto& provider = *scripted;
    provider.errors.emplace("Teemo", ProviderError::transport("OP.GG", "timed out"));
    const BuildService service{scripted};

    // The champion id 103 is passed through to fetch; "mid" is accepted as Role::middle, while the
    // position is echoed exactly as given.
    auto found = run_task(lookup_live_build(103u, service, "Ahri", "mid", std::nullopt));
    EXPECT_EQ(found.champion_key, "Ahri");
    EXPECT_EQ(found.position, "mid");
    EXPECT_FALSE(found.inferred_role);
    ASSERT_TRUE(found.lookup && found.lookup->build());
    EXPECT_EQ(found.lookup->build()->role, Role::middle);
    EXPECT_FALSE(found.error);

    // An empty position makes the provider infer the role first, then fetch with that role;
    // inferred_role is set.
    auto inferred = run_task(lookup_live_build(std::nullopt, service, "Zed", "", "Ahri"));
    EXPECT_TRUE(inferred.inferred_role);
    EXPECT_TRUE(inferred.lookup);

    // On a provider error, lookup stays empty and error holds describe_provider_error's text for
    // that same error.
    auto failed = run_task(lookup_live_build(std::nullopt, service, "Teemo", "top", "Ahri"));
    EXPECT_EQ(failed.champion_key, "Teemo");
    EXPECT_EQ(failed.position, "top");
    EXPECT_FALSE(failed.inferred_role);
    EXPECT_FALSE(failed.lookup);
    EXPECT_EQ(failed.error,
              describe_provider_error(ProviderError::transport("OP.GG", "timed out")));

    // An unparseable position gives an error without reaching the provider; the recorded calls
    // below have no entry for it.
    auto unknown_role = run_task(lookup_live_build(std::nullopt, service, "Ahri", "x", {}));
    EXPECT_EQ(unknown_role.error, "unknown role: \"x\"");

    using Call = ScriptedProvider::Call;
    EXPECT_EQ(provider.calls(), (std::vector<Call>{
                                    {"fetch", "Ahri", std::nullopt, 103u, Role::middle},
                                    {"infer", "Zed", std::nullopt, std::nullopt, std::nullopt},
                                    {"fetch", "Zed", "Ahri", std::nullopt, Role::middle},
                                    {"fetch", "Teemo", "Ahri", std::nullopt, Role::top},
                                }));
}

}  // namespace
}  // namespace qf::test
