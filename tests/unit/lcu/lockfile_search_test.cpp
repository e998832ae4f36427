/*
 * Tests find_lockfile and the filesystem side of the candidate search, using a temporary Wine
 * prefix. The fixture creates drive_c and a dosdevices folder whose c: link points to it. It
 * clears the three environment variables the search reads and points WINEPREFIX at the prefix,
 * restoring the saved values in TearDown. Drive paths are mapped through dosdevices links to host
 * paths, and drives without a link stay under dosdevices. Records under ProgramData add install
 * folders. read_lockfile_candidates then returns the first readable lockfile, the first error, or
 * not found.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "lcu/lockfile_search.hpp"

namespace qf::lcu {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    // Parent folders are created first, and binary mode writes the test bytes without any newline
    // translation.
    std::ofstream(path, std::ios::binary) << text;
}

// A temporary folder holding a Wine prefix, with the environment pointed at it.
class LockfileSearch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qf-lcu-XXXXXX").string();
        // mkdtemp fills in the XXXXXX inside the buffer it is given, so the same string is then
        // read back as the folder's name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        prefix_ = root_ / "prefix";
        fs::create_directories(prefix_ / "drive_c");
        fs::create_directories(prefix_ / "dosdevices");
        // The relative target keeps the link valid wherever the temporary root is.
        fs::create_directory_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
        for (const char* name : {"QUILLFORGE_LOCKFILE", "ProgramData", "WINEPREFIX"}) {
            // Only variables that were set are saved, so TearDown can tell which ones to restore.
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
            ::unsetenv(name);
        }
        ::setenv("WINEPREFIX", prefix_.c_str(), 1);
    }

    void TearDown() override {
        for (const char* name : {"QUILLFORGE_LOCKFILE", "ProgramData", "WINEPREFIX"})
            ::unsetenv(name);
        // Every name is unset before the saved values are restored, so a variable absent before
        // the test stays absent.
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(root_, ec);
    }

    fs::path drive_c(std::string_view rest) const { return prefix_ / "drive_c" / rest; }
    // This is where a drive letter with no dosdevices link ends up; the search still lists it
    // there.
    fs::path unmapped(char drive, std::string_view rest) const {
        return prefix_ / "dosdevices" / std::string{drive, ':'} / rest;
    }

    fs::path root_;
    fs::path prefix_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

constexpr std::string_view default_install = "Riot Games/League of Legends/lockfile";

// The environment value is trimmed of its spaces and newline. The d: link points outside the
// prefix, so D: maps to d-drive. E: and F: have no link, so they stay under dosdevices. The
// configured host path passes through unchanged.
TEST_F(LockfileSearch, NothingFoundListsEveryHostPathInOrder) {
    const fs::path env = root_ / "env" / "lockfile";
    const fs::path configured = root_ / "configured" / "lockfile";
    ::setenv("QUILLFORGE_LOCKFILE", ("  " + env.string() + "\n").c_str(), 1);
    fs::create_directories(root_ / "d-drive");
    fs::create_directory_symlink(root_ / "d-drive", prefix_ / "dosdevices" / "d:");

    std::vector<fs::path> candidates;
    auto lookup = find_lockfile(configured, candidates);
    EXPECT_TRUE(std::holds_alternative<LockfileNotFound>(lookup));
    const std::vector<fs::path> expected = {
        env,
        configured,
        drive_c(default_install),
        root_ / "d-drive" / default_install,
        unmapped('e', default_install),
        unmapped('f', default_install),
    };
    EXPECT_EQ(candidates, expected);
}

TEST_F(LockfileSearch, ACandidateNamingTheSameHostFileAsAnotherStaysListed) {
    // The configured host path and the C: drive candidate are one file on this machine; the
    // list keeps both, so `searched` always holds every fixed drive.
    std::vector<fs::path> candidates;
    // The result is ignored; only the list of searched paths matters here.
    find_lockfile(drive_c(default_install), candidates);
    const std::vector<fs::path> expected = {
        drive_c(default_install),       drive_c(default_install),
        unmapped('d', default_install), unmapped('e', default_install),
        unmapped('f', default_install),
    };
    EXPECT_EQ(candidates, expected);
}

// The configured path in lower case folds into the fixed C: candidate; the client is found
// whichever of the two spellings the folders on disk have.
TEST_F(LockfileSearch, AConfiguredPathInOtherCaseFindsTheClient) {
    // This lower-case spelling has the same key as the fixed C: candidate.
    const fs::path configured = "c:/riot games/league of legends/lockfile";
    for (const std::string_view on_disk :
         {"Riot Games/League of Legends", "riot games/league of legends"}) {
        // Clearing drive_c each round leaves only one spelling of the folders on disk.
        fs::remove_all(drive_c(""));
        const auto lockfile = drive_c(on_disk) / "lockfile";
        write_file(lockfile, "LeagueClient:7:50123:pw:https");

        std::vector<fs::path> candidates;
        auto lookup = find_lockfile(configured, candidates);
        EXPECT_EQ(lookup, LockfileLookup(FoundLockfile{{7, 50123, "pw", "https"}, lockfile}))
            << on_disk;
        ASSERT_FALSE(candidates.empty());
        EXPECT_EQ(candidates.front(), lockfile) << on_disk;
        // Four entries: the configured path, then D:, E: and F:. The first entry names the
        // spelling actually on disk, so mapping resolves the case difference against real folders.
        EXPECT_EQ(candidates.size(), 4u) << on_disk;  // the fixed C: candidate folded into it
    }
}

TEST_F(LockfileSearch, RecordsInsideTheWinePrefixAreFoundAndMapped) {
    // With ProgramData unset, the search reads records from the prefix's C: drive.
    const fs::path program_data = prefix_ / "drive_c" / "ProgramData";
    // Member names are visited in ascending order: E:/Games before F:/Other, whatever the file
    // says.
    write_file(program_data / "Riot Games" / "RiotClientInstalls.json", R"({
        "associated_client": {
            "F:/Other/league of legends/": "C:/Riot Games/Riot Client/RiotClientServices.exe",
            "D:/Riot Games/VALORANT/live/": "C:/Riot Games/Riot Client/RiotClientServices.exe",
            "E:/Games/LEAGUE OF LEGENDS/": "C:/Riot Games/Riot Client/RiotClientServices.exe"
        },
        "rc_default": "C:/Riot Games/Riot Client/RiotClientServices.exe"
    })");
    // The full path here is the default C: folder, which has the same key as the fixed C:
    // candidate. The other product's settings file, written next, adds nothing to the list.
    write_file(program_data / "Riot Games" / "Metadata" / "league_of_legends.live" /
                   "league_of_legends.live.product_settings.yaml",
               "product_install_root: \"C:/\"\r\nproduct_install_full_path: \"C:/Riot Games/League "
               "of Legends\"\r\n");
    write_file(program_data / "Riot Games" / "Metadata" / "valorant.live" /
                   "valorant.live.product_settings.yaml",
               "product_install_full_path: \"D:/VALORANT\"\n");
    fs::create_directories(root_ / "e-drive");
    fs::create_directory_symlink(root_ / "e-drive", prefix_ / "dosdevices" / "e:");
    // The lockfile is placed behind the E: link, so it is found through the first install-folder
    // candidate.
    write_file(root_ / "e-drive" / "Games" / "LEAGUE OF LEGENDS" / "lockfile",
               "LeagueClient:42:50123:secret:https");

    std::vector<fs::path> candidates;
    // nullopt means no configured path, so the list starts with the install folders.
    auto lookup = find_lockfile(std::nullopt, candidates);
    EXPECT_EQ(lookup, LockfileLookup(FoundLockfile{
                          {42, 50123, "secret", "https"},
                          root_ / "e-drive" / "Games" / "LEAGUE OF LEGENDS" / "lockfile"}));
    const std::vector<fs::path> expected = {
        root_ / "e-drive" / "Games" / "LEAGUE OF LEGENDS" / "lockfile",
        unmapped('f', "Other/league of legends/lockfile"),
        // The record names the default C: folder, which takes the fixed candidate's place.
        drive_c(default_install),
        unmapped('d', default_install),
        root_ / "e-drive" / default_install,
        unmapped('f', default_install),
    };
    EXPECT_EQ(candidates, expected);
}

TEST_F(LockfileSearch, ProgramDataFromTheEnvironmentAndBrokenRecordsAreSilent) {
    // A set ProgramData variable takes the place of the prefix's folder.
    const fs::path program_data = root_ / "ProgramData";
    ::setenv("ProgramData", program_data.c_str(), 1);
    // Not one JSON value: contributes nothing.
    write_file(program_data / "Riot Games" / "RiotClientInstalls.json",
               R"({"associated_client": {"D:/League of Legends": 1}} x)");
    // This settings file's single-quoted value becomes the only extra candidate, ahead of the
    // fixed four.
    write_file(program_data / "Riot Games" / "Metadata" / "league_of_legends.pbe" /
                   "league_of_legends.pbe.product_settings.yaml",
               "product_install_full_path: 'G:\\LoL PBE'\n");
    // A FIFO where a record belongs must neither hang the search nor count.
    fs::create_directories(program_data / "Riot Games" / "Metadata" / "league_of_legends.live");
    ASSERT_EQ(::mkfifo((program_data / "Riot Games" / "Metadata" / "league_of_legends.live" /
                        "league_of_legends.live.product_settings.yaml")
                           .c_str(),
                       0600),
              0);

    // lockfile_candidates returns the Windows-form strings before any drive mapping.
    EXPECT_EQ(lockfile_candidates(std::nullopt),
              (std::vector<std::string>{"G:\\LoL PBE\\lockfile",
                                        "C:\\Riot Games\\League of Legends\\lockfile",
                                        "D:\\Riot Games\\League of Legends\\lockfile",
                                        "E:\\Riot Games\\League of Legends\\lockfile",
                                        "F:\\Riot Games\\League of Legends\\lockfile"}));
}

// Candidates are read in order. A missing file is skipped silently, and the first valid file is
// returned even after errors. With no valid file, the first error met is returned, whether
// unreadable or malformed. Unreadable covers folders, anything that is not a regular file, invalid
// UTF-8 and files over lockfile_size_cap.
TEST_F(LockfileSearch, CandidateOutcomes) {
    const fs::path valid = root_ / "valid";
    const fs::path malformed = root_ / "malformed";
    const fs::path folder = root_ / "folder";
    const fs::path not_utf8 = root_ / "not-utf8";
    const fs::path fifo = root_ / "fifo";
    const fs::path huge = root_ / "huge";
    const fs::path missing = root_ / "missing" / "lockfile";
    write_file(valid, "LeagueClient:1:2:pw:https\n");
    // Port 65536 is one past the 16-bit range, so this file reads but does not parse.
    write_file(malformed, "LeagueClient:1:65536:pw:https");
    write_file(not_utf8, "LeagueClient:1:2:p\xff:https");
    // One byte over the cap is enough to be rejected.
    write_file(huge, std::string(lockfile_size_cap + 1, 'x'));
    fs::create_directories(folder);
    // Reading from a FIFO blocks until a writer appears, so it must be rejected before any read.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::vector<fs::path> candidates;
        LockfileLookup expected;
    };
    const Case cases[] = {
        {"all missing", {missing, root_ / "gone"}, LockfileNotFound{}},
        {"malformed then valid",
         {missing, malformed, valid},
         FoundLockfile{{1, 2, "pw", "https"}, valid}},
        {"malformed alone",
         {malformed},
         LcuError::lockfile_malformed(malformed.string(),
                                      "port 65536: number too large to fit in target type")},
        {"a folder",
         {folder},
         LcuError::lockfile_unreadable(folder.string(), "Is a directory (os error 21)")},
        {"not UTF-8",
         {not_utf8},
         LcuError::lockfile_unreadable(not_utf8.string(), "stream did not contain valid UTF-8")},
        {"a FIFO", {fifo}, LcuError::lockfile_unreadable(fifo.string(), "not a regular file")},
        {"a device",
         {"/dev/zero"},
         LcuError::lockfile_unreadable("/dev/zero", "not a regular file")},
        {"too large",
         {huge},
         LcuError::lockfile_unreadable(huge.string(), "file is larger than 65536 bytes")},
        {"first error wins",
         {folder, malformed, fifo},
         LcuError::lockfile_unreadable(folder.string(), "Is a directory (os error 21)")},
        {"unreadable then valid",
         {fifo, folder, valid},
         FoundLockfile{{1, 2, "pw", "https"}, valid}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_lockfile_candidates(c.candidates), c.expected) << c.name;
}

TEST_F(LockfileSearch, DisplayTextReplacesInvalidUtf8) {
    // The invalid byte is replaced in the display text, and the bytes around it are kept.
    EXPECT_EQ(display_path(fs::path("/tmp/a\xff"
                                    "b/lockfile")),
              "/tmp/a\xEF\xBF\xBD"
              "b/lockfile");
}

}  // namespace
}  // namespace qf::lcu
