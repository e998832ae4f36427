// The OP.GG provider against the MCP SDK server: which tool is asked with which arguments,
// the fallback from the matchup tool to the analysis tool, and the role inference.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build_data/build_result_json.hpp"
#include "build_data/opgg/opgg_provider.hpp"
#include "support.hpp"

namespace qf::opgg {
namespace {

using testing::SdkPeer;
using testing::TestRuntime;
namespace json = boost::json;

using testing::analysis_tool;
using testing::matchup_tool;
using testing::outcome_text;

class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = SdkPeer::missing_reason()) GTEST_SKIP() << *why;
        peer_.emplace();
    }

    std::unique_ptr<OpggProvider> provider(OpggConfig settings = {}) {
        settings.endpoint = peer_->endpoint(false);
        return std::make_unique<OpggProvider>(std::move(settings), rt_.http_client(),
                                              [this](std::string_view line) {
                                                  std::lock_guard lock(log_mutex_);
                                                  lines_.emplace_back(line);
                                              });
    }

    // The tool calls the server received: tool name and arguments.
    std::vector<std::pair<std::string, json::value>> tool_calls() const {
        std::vector<std::pair<std::string, json::value>> calls;
        for (const auto& entry : peer_->log())
            if (entry.at("method") == "tools/call")
                calls.emplace_back(std::string(entry.at("tool").as_string()),
                                   entry.at("arguments"));
        return calls;
    }

    std::vector<std::string> lines() {
        std::lock_guard lock(log_mutex_);
        return lines_;
    }

    TestRuntime rt_;
    std::optional<SdkPeer> peer_;
    std::mutex log_mutex_;
    std::vector<std::string> lines_;
};

json::object matchup_build_answer() {
    return json::parse(R"({"my_champion":"WUKONG","opponent_champion":"Nunu & Willump",
        "data":{"core_items":[{"ids":[3078,3053],"ids_names":["Trinity Force","Sterak's Gage"]}],
                "counters":[{"champion_name":"Nunu & Willump","play":200,"win":110}],
                "lane_advantage_champion":"WUKONG","opponent_champion_tip":"Take the scuttle first."}})")
        .as_object();
}

TEST_F(ProviderTest, AnalysisBuildFromTheRealAnswer) {
    OpggConfig settings;
    settings.tier = "emerald_plus";
    auto p = provider(settings);
    const BuildRequest request{.champion_key = "Jinx", .role = Role::bottom};
    const auto result = rt_.run(p->fetch(request));
    ASSERT_TRUE(result) << outcome_text(result);
    const auto* build = result->build();
    ASSERT_TRUE(build);
    EXPECT_EQ(build->source.provider_label, "OP.GG");
    EXPECT_EQ(build->source.tier, "emerald_plus");
    ASSERT_EQ(build->items.core.size(), 1u);
    EXPECT_EQ(build->items.core[0].items[0].name, "Yun Tal Wildarrows");
    EXPECT_EQ(build->summoners.size(), 1u);
    EXPECT_EQ(build->skills.order.size(), 15u);

    const auto calls = tool_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, analysis_tool);
    EXPECT_EQ(calls[0].second, json::value(analysis_arguments(settings, "Jinx", Role::bottom)));
    EXPECT_EQ(calls[0].second.at("tier"), "emerald_plus");
    EXPECT_EQ(calls[0].second.at("position"), "adc");
    EXPECT_TRUE(lines().empty());
}

TEST_F(ProviderTest, FailedMatchupFallsBackToTheAnalysisWithOneLogLine) {
    auto p = provider();
    peer_->script(matchup_tool, json::array{json::object{{"error", "matchup service down"}}});
    const BuildRequest request{
        .champion_key = "MonkeyKing", .opponent = "Nunu", .role = Role::jungle};
    const auto result = rt_.run(p->fetch(request));
    ASSERT_TRUE(result) << outcome_text(result);
    // The real Wukong analysis carries counters but no items.
    ASSERT_TRUE(result->no_data());
    EXPECT_EQ(result->no_data()->detail, "no build data for MonkeyKing jungle from this source");

    const auto calls = tool_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, matchup_tool);
    EXPECT_EQ(
        calls[0].second,
        json::parse(
            R"({"my_champion":"WUKONG","opponent_champion":"NUNU_WILLUMP","position":"jungle"})"));
    EXPECT_EQ(calls[1].first, analysis_tool);
    EXPECT_EQ(calls[1].second.at("champion"), "MONKEY_KING");
    EXPECT_EQ(lines(), std::vector<std::string>{"matchup lookup failed, using the general build: "
                                                "OP.GG reported an error: matchup service down"});
}

TEST_F(ProviderTest, MatchupWithoutItemsFallsBackSilently) {
    auto p = provider();
    peer_->script(
        matchup_tool,
        json::array{json::object{{"text", "No guide for this lane."}},
                    json::object{{"structured", json::parse(R"({"data":{"counters":[]}})")}}});
    const BuildRequest request{.champion_key = "Jinx", .opponent = "Caitlyn", .role = Role::bottom};
    for (int i = 0; i < 2; ++i) {
        const auto result = rt_.run(p->fetch(request));
        ASSERT_TRUE(result) << outcome_text(result);
        ASSERT_TRUE(result->build());
        EXPECT_FALSE(result->build()->matchup);
    }
    const auto calls = tool_calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].first, matchup_tool);
    EXPECT_EQ(calls[1].first, analysis_tool);
    EXPECT_EQ(calls[2].first, matchup_tool);
    EXPECT_EQ(calls[3].first, analysis_tool);
    EXPECT_TRUE(lines().empty());
}

TEST_F(ProviderTest, MatchupBuildNeedsNoAnalysisAndHasNoTier) {
    OpggConfig settings;
    settings.tier = "gold";
    settings.label = "Mirror";
    auto p = provider(settings);
    peer_->script(matchup_tool, json::array{json::object{{"structured", matchup_build_answer()}}});
    const BuildRequest request{
        .champion_key = "MonkeyKing", .opponent = "Nunu", .role = Role::jungle};
    const auto result = rt_.run(p->fetch(request));
    ASSERT_TRUE(result) << outcome_text(result);
    const auto* build = result->build();
    ASSERT_TRUE(build);
    EXPECT_EQ(build->source.provider_label, "Mirror");
    EXPECT_EQ(build->source.tier, std::nullopt);
    ASSERT_TRUE(build->matchup);
    EXPECT_EQ(build->matchup->opponent.key, "Nunu");
    EXPECT_EQ(build->matchup->opponent.name, "Nunu & Willump");
    EXPECT_EQ(build->matchup->lane_advantage, LaneAdvantage::ours);  // "my_champion" names it
    EXPECT_EQ(build->matchup->tip, "Take the scuttle first.");
    ASSERT_TRUE(build->stats);
    EXPECT_EQ(build->stats->games, 200u);
    EXPECT_EQ(build->stats->win_rate, 0.55);
    EXPECT_EQ(tool_calls().size(), 1u);
}

TEST_F(ProviderTest, OnlyTheAnalysisErrorReachesTheCaller) {
    auto p = provider();
    peer_->script(matchup_tool, json::array{json::object{{"error", "matchup broke"}}});
    peer_->script(analysis_tool, json::array{json::object{{"error", "analysis broke"}}});
    const BuildRequest request{.champion_key = "Ahri", .opponent = "Zed", .role = Role::middle};
    const auto result = rt_.run(p->fetch(request));
    ASSERT_FALSE(result);
    EXPECT_EQ(describe_provider_error(result.error()), "OP.GG reported an error: analysis broke");
    EXPECT_EQ(lines().size(), 1u);
}

TEST_F(ProviderTest, KeysAreCheckedBeforeAnythingIsSent) {
    auto p = provider();
    const BuildRequest bad_opponent{
        .champion_key = "Ahri", .opponent = "Le Blanc", .role = Role::middle};
    auto result = rt_.run(p->fetch(bad_opponent));
    ASSERT_FALSE(result);
    EXPECT_EQ(describe_provider_error(result.error()), "invalid champion key: \"Le Blanc\"");
    const BuildRequest bad_key{.champion_key = "Kai'Sa", .role = Role::bottom};
    result = rt_.run(p->fetch(bad_key));
    EXPECT_EQ(result.error().kind, ProviderErrorKind::InvalidChampionKey);
    const auto inferred = rt_.run(p->infer_role(std::string("")));
    EXPECT_EQ(inferred.error().kind, ProviderErrorKind::InvalidChampionKey);
    EXPECT_TRUE(peer_->log().empty());
}

TEST_F(ProviderTest, InferredRoleIsTheMostPlayedPosition) {
    auto p = provider();
    const auto positions = [](std::string_view list) {
        return json::object{
            {"structured", json::parse(std::string(R"({"data":{"summary":{"positions":)") +
                                       std::string(list) + "}}}")}};
    };
    peer_->script(
        analysis_tool,
        json::array{
            positions(R"([{"name":"TOP","stats":{"play":10}},{"name":"MID","stats":{"play":30}},
                                            {"name":"ADC","stats":{"play":30}}])"),
            positions(R"([{"name":"TOP","stats":{"play":12.5}},{"name":"MID","stats":{"play":"30"}},
                                            {"name":"lane","stats":{"play":50}},{"name":"none","stats":{"play":50}},
                                            {"name":"JUNGLE","stats":{"play":-3}}])"),
            json::object{{"text", "Champion not found"}},
            positions(R"([{"name":"SUPPORT","stats":{"play":0}}])")});
    const std::string key = "MonkeyKing";
    auto role = rt_.run(p->infer_role(key));
    ASSERT_TRUE(role);
    EXPECT_EQ(*role, Role::bottom);  // the later of the two largest
    role = rt_.run(p->infer_role(key));
    ASSERT_TRUE(role);
    EXPECT_EQ(*role, std::nullopt);
    role = rt_.run(p->infer_role(key));
    EXPECT_EQ(*role, std::nullopt);
    role = rt_.run(p->infer_role(key));
    EXPECT_EQ(*role, Role::utility);

    const auto calls = tool_calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].first, analysis_tool);
    EXPECT_EQ(calls[0].second, json::value(role_arguments(OpggConfig{}, key)));
    EXPECT_EQ(calls[0].second.at("position"), "mid");
    EXPECT_EQ(calls[0].second.at("champion"), "MONKEY_KING");
}

TEST_F(ProviderTest, ConcurrentLookupsShareOneSession) {
    auto p = provider();
    peer_->delay_initialize(std::chrono::milliseconds(200));
    const BuildRequest jinx{.champion_key = "Jinx", .role = Role::bottom};
    const BuildRequest ahri{.champion_key = "Ahri", .opponent = "Zed", .role = Role::middle};
    std::vector<std::future<FetchOutcome>> lookups;
    for (int i = 0; i < 4; ++i) {
        lookups.push_back(
            boost::asio::co_spawn(rt_.executor(), p->fetch(jinx), boost::asio::use_future));
        lookups.push_back(
            boost::asio::co_spawn(rt_.executor(), p->fetch(ahri), boost::asio::use_future));
    }
    for (auto& lookup : lookups) EXPECT_TRUE(lookup.get());
    int initializes = 0;
    for (const auto& entry : peer_->log()) initializes += entry.at("method") == "initialize";
    EXPECT_EQ(initializes, 1);
    EXPECT_EQ(tool_calls().size(), 12u);  // 4 analyses, 4 matchups, 4 fallbacks
}

}  // namespace
}  // namespace qf::opgg
