/*
 * Tests map_windows_path, which turns an absolute Windows path into a host path inside a Wine
 * prefix. It resolves the drive letter through the prefix's dosdevices links, treats both slash
 * kinds as separators, applies . and .., and matches each part against the names on disk, ignoring
 * case. It also tests how wine_prefix and program_data_dir take their results from HOME,
 * WINEPREFIX and ProgramData, and how the one-argument map_windows_path finds its prefix.
 */
#include "platform/wine.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "scratch.hpp"

namespace {

namespace fs = std::filesystem;
using qf::platform::map_windows_path;
using qf::platform::program_data_dir;
using qf::platform::wine_prefix;
using qf::test::ScopedEnv;
using qf::test::TempDir;

// A prefix laid out as Wine does it: dosdevices/c: -> ../drive_c, d: -> another folder.
struct WinePrefix {
    // dir holds the prefix; elsewhere plays a drive outside the prefix tree, so d: points out of
    // it.
    TempDir dir;
    TempDir elsewhere;
    fs::path prefix = dir / "prefix";
    WinePrefix() {
        fs::create_directories(prefix / "drive_c" / "Riot Games" / "League of Legends");
        fs::create_directories(prefix / "dosdevices");
        // The link target is relative, so it resolves from dosdevices to prefix/drive_c; expected
        // paths are therefore built from fs::canonical rather than from the link path.
        fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
        fs::create_directory_symlink(elsewhere.path(), prefix / "dosdevices" / "d:");
    }
};

TEST(MapWindowsPath, GoesThroughDosdevices) {
    WinePrefix wine;
    // The results come back with links resolved (the d: case lands in the canonical elsewhere
    // folder), so expectations are canonical too.
    const auto drive_c = fs::canonical(wine.prefix / "drive_c");
    const auto league = drive_c / "Riot Games" / "League of Legends";
    EXPECT_EQ(map_windows_path("C:/Riot Games/League of Legends", wine.prefix), league);
    EXPECT_EQ(map_windows_path("C:\\Riot Games\\League of Legends\\", wine.prefix), league);
    EXPECT_EQ(map_windows_path("c:\\Riot Games/League of Legends", wine.prefix), league);
    EXPECT_EQ(map_windows_path("C:/", wine.prefix), drive_c);
    EXPECT_EQ(map_windows_path("D:\\Games\\lockfile", wine.prefix),
              fs::canonical(wine.elsewhere.path()) / "Games" / "lockfile");
    EXPECT_EQ(map_windows_path("E:/Riot Games", wine.prefix), std::nullopt);  // no such drive
}

TEST(MapWindowsPath, DotDotStopsAtTheDriveRoot) {
    WinePrefix wine;
    const auto drive_c = fs::canonical(wine.prefix / "drive_c");
    // A .. at the drive root is dropped instead of leaving drive_c, so C:\..\..\etc\passwd maps to
    // drive_c/etc/passwd.
    EXPECT_EQ(map_windows_path("C:\\..\\..\\etc\\passwd", wine.prefix), drive_c / "etc" / "passwd");
    EXPECT_EQ(map_windows_path("C:/Riot Games/./x/../League of Legends", wine.prefix),
              drive_c / "Riot Games" / "League of Legends");
}

// Linux names are case-sensitive, Windows names are not: each part is the exact name when it
// exists, else the entry that matches it ignoring ASCII case.
TEST(MapWindowsPath, ResolvesEachPartIgnoringCaseLikeWine) {
    WinePrefix wine;
    const auto drive_c = fs::canonical(wine.prefix / "drive_c");
    const auto league = drive_c / "Riot Games" / "League of Legends";
    // The temporary ofstream writes and closes the file in one statement, so lockfile exists
    // before any lookup.
    std::ofstream(league / "lockfile") << "x";
    // Three spellings of one name under games; which one a lookup gets depends on whether the
    // wanted part matches one of them exactly.
    fs::create_directories(drive_c / "games" / "Exact");
    fs::create_directories(drive_c / "games" / "EXACT");
    fs::create_directories(drive_c / "games" / "exACT");
    fs::create_directories(wine.elsewhere / "Games");
    const struct {
        const char* windows;
        fs::path host;
    } cases[] = {
        {"c:/riot games/league of legends/lockfile", league / "lockfile"},
        {"C:\\RIOT GAMES\\League Of Legends\\LOCKFILE", league / "lockfile"},
        // A missing part and everything after it stay as written.
        {"c:/riot games/league of legends/missing/LOCKFILE", league / "missing" / "LOCKFILE"},
        {"C:/Other/riot games", drive_c / "Other" / "riot games"},
        // The exact name wins; of several other spellings the first in byte order.
        {"C:/GAMES/exACT", drive_c / "games" / "exACT"},
        {"C:/games/exact", drive_c / "games" / "EXACT"},
        {"d:/games/x", fs::canonical(wine.elsewhere.path()) / "Games" / "x"},
    };
    // Streaming c.windows names the failing input in the message, since all cases share one loop.
    for (const auto& c : cases)
        EXPECT_EQ(map_windows_path(c.windows, wine.prefix), c.host) << c.windows;
}

// Without a dosdevices folder, C: still maps straight to drive_c, but any other letter gives
// nullopt.
TEST(MapWindowsPath, FallsBackToDriveCOnlyForC) {
    TempDir dir;
    fs::create_directories(dir / "drive_c");
    EXPECT_EQ(map_windows_path("C:/Riot Games/League of Legends", dir.path()),
              dir / "drive_c" / "Riot Games" / "League of Legends");
    EXPECT_EQ(map_windows_path("D:/Riot Games", dir.path()), std::nullopt);
}

// Refused forms: empty, a drive with no root, a drive-relative path, no drive, a host-absolute
// path, a UNC share, and a digit in place of the drive letter.
TEST(MapWindowsPath, RefusesPathsWithoutDriveAndRoot) {
    WinePrefix wine;
    for (const char* path :
         {"", "C:", "C:relative\\x", "Riot Games\\x", "/usr/share", "\\\\server\\share\\x", "1:/x"})
        EXPECT_EQ(map_windows_path(path, wine.prefix), std::nullopt) << path;
}

TEST(ProgramData, EnvironmentFirstThenThePrefix) {
    ScopedEnv env;
    // ScopedEnv puts all three variables back when env leaves scope, undoing the sets in reverse
    // order.
    env.set("HOME", "/home/player")
        .set("WINEPREFIX", std::nullopt)
        .set("ProgramData", std::nullopt);
    // With WINEPREFIX unset, the prefix is HOME followed by .wine.
    EXPECT_EQ(wine_prefix(), fs::path("/home/player/.wine"));
    EXPECT_EQ(program_data_dir(), fs::path("/home/player/.wine/drive_c/ProgramData"));
    env.set("WINEPREFIX", "/games/lol");
    EXPECT_EQ(program_data_dir(), fs::path("/games/lol/drive_c/ProgramData"));
    env.set("ProgramData", "");  // empty counts as unset
    EXPECT_EQ(program_data_dir(), fs::path("/games/lol/drive_c/ProgramData"));
    // A byte that is not valid UTF-8 is kept unchanged in the returned path.
    env.set("ProgramData", "/data/\xff");  // raw bytes are fine for a path
    EXPECT_EQ(program_data_dir(), fs::path("/data/\xff"));

    WinePrefix wine;
    env.set("WINEPREFIX", wine.prefix.string());
    // The one-argument form takes its prefix from WINEPREFIX, which now points at the test prefix.
    EXPECT_EQ(map_windows_path("C:/Riot Games"),
              fs::canonical(wine.prefix / "drive_c") / "Riot Games");
}

}  // namespace
