/*
 * Checks the JSON argument objects built for the analysis, matchup and role tools by comparing
 * their serialised text. The expected strings pin down key order, how champion names are spelled
 * for each tool, and the word sent for each role.
 */
#include <string>

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "build_data/opgg/opgg_provider.hpp"

namespace qf::opgg {
namespace {

// Whole-text comparisons work because the serialised keys come out in name order: champion,
// desired_output_fields, game_mode, position, tier.
std::string text_of(const boost::json::object& object) { return boost::json::serialize(object); }

TEST(ToolArguments, AnalysisInNameOrder) {
    OpggConfig settings;
    auto args = analysis_arguments(settings, "MonkeyKing", Role::bottom);
    // Default settings give four keys and no "tier". The second call sets tier to an empty string,
    // and "tier":"" then appears, so an empty tier is passed on rather than dropped.
    EXPECT_EQ(args.size(), 4u);
    const auto text = text_of(args);
    EXPECT_TRUE(text.starts_with(
        R"({"champion":"MONKEY_KING","desired_output_fields":["champion","position",)"))
        << text;
    EXPECT_TRUE(
        text.ends_with(R"("data.trends.win.version"],"game_mode":"ranked","position":"adc"})"))
        << text;
    EXPECT_EQ(args.at("desired_output_fields").as_array().size(), 46u);

    settings.tier = "";
    settings.game_mode = "aram";
    args = analysis_arguments(settings, "Ahri", Role::utility);
    EXPECT_TRUE(text_of(args).ends_with(R"("game_mode":"aram","position":"support","tier":""})"));
}

TEST(ToolArguments, MatchupAndRole) {
    // The matchup tool spells champions differently from the analysis tool: "MonkeyKing" becomes
    // WUKONG here but MONKEY_KING above, and "Nunu" gains a suffix.
    EXPECT_EQ(text_of(matchup_arguments("MonkeyKing", "Nunu", Role::middle)),
              R"({"my_champion":"WUKONG","opponent_champion":"NUNU_WILLUMP","position":"mid"})");
    OpggConfig settings;
    settings.tier = "gold";
    // The configured tier "gold" does not appear in the role arguments. The position is "mid"
    // although no role is passed in.
    EXPECT_EQ(
        text_of(role_arguments(settings, "MonkeyKing")),
        R"({"champion":"MONKEY_KING","desired_output_fields":["data.summary.positions[].name",)"
        R"("data.summary.positions[].stats.play"],"game_mode":"ranked","position":"mid"})");
}

TEST(ToolArguments, PositionWords) {
    EXPECT_EQ(opgg_position(Role::top), "top");
    EXPECT_EQ(opgg_position(Role::jungle), "jungle");
    EXPECT_EQ(opgg_position(Role::middle), "mid");
    EXPECT_EQ(opgg_position(Role::bottom), "adc");
    EXPECT_EQ(opgg_position(Role::utility), "support");
}

}  // namespace
}  // namespace qf::opgg
