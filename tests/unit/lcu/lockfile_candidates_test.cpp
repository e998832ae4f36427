/*
 * Tests the filesystem-free parts of lockfile discovery. build_lockfile_candidates lists the
 * trimmed environment value, then the configured path, then each install folder joined with
 * "lockfile", then four fixed drive paths. It drops any later entry whose normalized key matches
 * an earlier one. The helpers it relies on are checked on their own: key normalization, Windows
 * path joining, deduplication, filtering install folders by name, and reading the install path out
 * of a settings text.
 */
#include <gtest/gtest.h>

#include "lcu/lockfile_search.hpp"

namespace qf::lcu {
namespace {

using Paths = std::vector<std::string>;

// These four close every list unless an earlier entry with the same key already took their place.
const std::string fixed_c = "C:\\Riot Games\\League of Legends\\lockfile";
const std::string fixed_d = "D:\\Riot Games\\League of Legends\\lockfile";
const std::string fixed_e = "E:\\Riot Games\\League of Legends\\lockfile";
const std::string fixed_f = "F:\\Riot Games\\League of Legends\\lockfile";

TEST(LockfileCandidates, OrderAndDeduplication) {
    struct Case {
        const char* name;
        CandidateSources sources;
        Paths expected;
    };
    // The earliest spelling wins and keeps its position. For example, "\\a\\lockfile\\\\" and
    // "/A/lockfile" both reduce to the key \a\lockfile, so only the earlier environment value
    // stays. The environment value is trimmed of whitespace, including the ideographic space, but
    // inner quotes are kept.
    const Case cases[] = {
        {"nothing but the fixed drives", {}, {fixed_c, fixed_d, fixed_e, fixed_f}},
        {"environment value only white space is ignored",
         {.env_lockfile = " \t\u3000 "},
         {fixed_c, fixed_d, fixed_e, fixed_f}},
        {"environment value is trimmed, quotes stay",
         {.env_lockfile = "  /tmp/\"my lockfile\"\n", .configured = "/etc/lf"},
         {"/tmp/\"my lockfile\"", "/etc/lf", fixed_c, fixed_d, fixed_e, fixed_f}},
        {"configured equal to a fixed candidate keeps the configured place",
         {.configured = "c:/riot games/league of legends/lockfile/"},
         {"c:/riot games/league of legends/lockfile/", fixed_d, fixed_e, fixed_f}},
        {"configured second after the environment value",
         {.env_lockfile = "/env/lockfile",
          .configured = "E:\\Riot Games\\League of Legends\\lockfile"},
         {"/env/lockfile", fixed_e, fixed_c, fixed_d, fixed_f}},
        {"install folders come after the configured path, de-duplicated, joined",
         {.configured = "/cfg",
          .install_dirs = {"D:/Games/League of Legends/", "d:\\games\\league of legends",
                           "G:\\LoL"}},
         {"/cfg", "D:/Games/League of Legends/lockfile", "G:\\LoL\\lockfile", fixed_c, fixed_d,
          fixed_e, fixed_f}},
        {"a record naming the default C: folder takes the fixed candidate's place",
         {.install_dirs = {"C:/Riot Games/League of Legends"}},
         {"C:/Riot Games/League of Legends\\lockfile", fixed_d, fixed_e, fixed_f}},
        {"the environment value wins over an equal configured path",
         {.env_lockfile = "/A/lockfile", .configured = "\\a\\lockfile\\\\"},
         {"/A/lockfile", fixed_c, fixed_d, fixed_e, fixed_f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(build_lockfile_candidates(c.sources), c.expected) << c.name;
}

// A trailing slash or backslash is reused, but a forward-slash path without one still gets a
// backslash.
TEST(LockfileCandidates, JoinAddsABackslashUnlessTheFolderEndsWithASeparator) {
    EXPECT_EQ(join_windows_path("C:\\LoL", "lockfile"), "C:\\LoL\\lockfile");
    EXPECT_EQ(join_windows_path("C:\\LoL\\", "lockfile"), "C:\\LoL\\lockfile");
    EXPECT_EQ(join_windows_path("C:/LoL/", "lockfile"), "C:/LoL/lockfile");
    EXPECT_EQ(join_windows_path("C:/LoL", "lockfile"), "C:/LoL\\lockfile");
}

// The key lowercases ASCII letters, turns slashes into backslashes and strips trailing separators,
// so "D:\\X\\\\//" becomes "d:\\x". dedup_paths keeps the first spelling of each key, in input
// order.
TEST(LockfileCandidates, PathKey) {
    EXPECT_EQ(normalize_path_key("C:/Riot Games/League of Legends/"),
              "c:\\riot games\\league of legends");
    EXPECT_EQ(normalize_path_key("c:\\riot games\\league of legends"),
              "c:\\riot games\\league of legends");
    EXPECT_EQ(normalize_path_key("D:\\X\\\\//"), "d:\\x");
    // Only ASCII letters are folded; invalid UTF-8 compares through its display text.
    EXPECT_EQ(normalize_path_key("\xC3\x89/\xff"), "\xC3\x89\\\xEF\xBF\xBD");
    EXPECT_EQ(dedup_paths({"/A", "B", "/a/", "\\a", "b\\", "C"}), (Paths{"/A", "B", "C"}));
}

// A folder is kept when its last component, ignoring case and a trailing slash, equals the default
// install folder's name. A longer or shorter name is rejected.
TEST(LockfileCandidates, LeagueInstallFolders) {
    const std::vector<std::string> names = {"D:/Games/LEAGUE OF LEGENDS/",
                                            "E:/Riot Games/VALORANT/live/", "F:/league of legendsx",
                                            "G:/League of"};
    EXPECT_EQ(league_install_dirs(names),
              (Paths{"D:/Games/LEAGUE OF LEGENDS/", "F:/league of legendsx"}));
}

// Only the first line whose key matches exactly, with case, is used. Its value is trimmed and
// outer quote layers are stripped, so "\"'D:/a \"b\"/c'\"" yields D:/a "b"/c. An empty value on
// that first line gives nullopt, and later lines are not consulted.
TEST(LockfileCandidates, InstallPathOfProductSettings) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"product_install_full_path: \"D:/Riot Games/League of Legends\"\n",
         "D:/Riot Games/League of Legends"},
        {"locale: en_US\r\n  product_install_full_path:   'C:/Riot Games/League of Legends'  "
         "\r\nx: y",
         "C:/Riot Games/League of Legends"},
        {"product_install_full_path:\"'D:/a \"b\"/c'\"", "D:/a \"b\"/c"},
        {"product_install_full_path: D:\\LoL", "D:\\LoL"},
        {"product_install_full_path: \"\"\nproduct_install_full_path: D:/later", std::nullopt},
        {"product_install_full_path:   \nproduct_install_full_path: D:/later", std::nullopt},
        {"Product_install_full_path: D:/x", std::nullopt},
        {"product_install_root: D:/x\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(read_install_path(text), expected) << text;
}

}  // namespace
}  // namespace qf::lcu
