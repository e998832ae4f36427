/*
 * Tests parse_role. After trimming ASCII and Unicode blanks, it reads text case-insensitively
 * against a table of aliases. Blank or "none" words succeed with an empty optional, and unknown
 * text fails with an unknown_role error that carries the untrimmed text. It also checks role_word.
 */
#include <gtest/gtest.h>

#include "build_data/provider_error.hpp"
#include "build_data/role.hpp"

namespace qf {
namespace {

// An empty optional is a successful parse meaning no role, unlike the error that unknown text
// gives.
TEST(ParseRole, ReadsTheTableWithTrimmingAndCase) {
    const struct {
        std::string_view text;
        std::optional<Role> role;
    } cases[] = {
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {"NONE", std::nullopt},
        {"Unselected", std::nullopt},
        {"\u3000none\u00a0", std::nullopt},
        {"t", Role::top},
        {"TOP", Role::top},
        {"toplane", Role::top},
        {"j", Role::jungle},
        {"JG", Role::jungle},
        {"jgl", Role::jungle},
        {"Jungle", Role::jungle},
        {"m", Role::middle},
        {"MID", Role::middle},
        {"middle", Role::middle},
        {"midlane", Role::middle},
        {"bot", Role::bottom},
        {"ADC", Role::bottom},
        {"carry", Role::bottom},
        {"bottom", Role::bottom},
        {"botlane", Role::bottom},
        {"DUO_CARRY", Role::bottom},
        {"sup", Role::utility},
        {"supp", Role::utility},
        {"  Support  ", Role::utility},
        {"utility", Role::utility},
        {"duo_support", Role::utility},
        {"\u2003mid\u205f", Role::middle},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_role(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.role) << c.text;
    }
}

// "b" and "s" are not aliases although "t", "j" and "m" are; a zero-width space is not trimmed and
// fullwidth letters are not folded.
TEST(ParseRole, UnknownTextKeepsItsBlanksAndCapitals) {
    for (const std::string_view text :
         {"mid lane", "b", "s", "jungler", "adcarry", " Jungler ", "mid\u200b", "ＭＩＤ"}) {
        const auto parsed = parse_role(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error(), ProviderError::unknown_role(std::string(text)));
    }
    EXPECT_EQ(describe_provider_error(parse_role(" Jungler ").error()),
              R"(unknown role: " Jungler ")");
}

// role_word gives the lowercase word for each of the five roles.
TEST(Role, Words) {
    EXPECT_EQ(role_word(Role::top), "top");
    EXPECT_EQ(role_word(Role::jungle), "jungle");
    EXPECT_EQ(role_word(Role::middle), "middle");
    EXPECT_EQ(role_word(Role::bottom), "bottom");
    EXPECT_EQ(role_word(Role::utility), "utility");
}

}  // namespace
}  // namespace qf
