// The updater's pieces: versions, minisign checks against signatures made by minisign itself,
// the manifest, open_download, the staged program file and the restart into the new file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "held_lock.hpp"
#include "json/read_error.hpp"
#include "minisign_tool.hpp"
#include "net/basic_auth.hpp"
#include "platform/fd.hpp"
#include "platform/restart.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/plugin.hpp"
#include "updater/staged_program.hpp"
#include "updater/update_commands.hpp"
#include "updater/version.hpp"

namespace qf::updater {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Views the string's bytes as unsigned char without copying, so the span is valid only while the
// string lives.
std::span<const unsigned char> bytes_of(std::string_view s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// ---- versions ----------------------------------------------------------------------------

TEST(Version, ParsesOnlySemanticVersions) {
    // Accepted: pre-release identifiers after a hyphen and build metadata after a plus, and
    // numeric pre-release identifiers of any length.
    for (const char* good : {"0.1.4", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                             "1.0.0-x-y-z.--", "1.0.0+build.1", "1.0.0-rc.1+sha.5114f85",
                             // A pre-release number has no size limit.
                             "1.0.0-rc.99999999999999999999"})
        EXPECT_TRUE(parse_version(good)) << good;
    // Refused: missing or extra parts, a prefix or surrounding spaces, leading zeros in numeric
    // parts, empty identifiers, underscores, and a major number too large for 64 bits.
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3",
                            "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
                            "1.2.3-a_b", "-1.2.3", "1..2", "18446744073709551616.0.0"})
        EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(Version, OrdersByPrecedence) {
    // Each is lower than the next (semver.org's own example, then numbers).
    const char* ascending[] = {
        "0.1.3",      "0.1.4-alpha",  "0.1.4-alpha.1", "0.1.4-alpha.beta",
        "0.1.4-beta", "0.1.4-beta.2", "0.1.4-beta.11", "0.1.4-beta.99999999999999999999",
        "0.1.4-rc.1", "0.1.4",        "0.1.10",        "0.2.0",
        "1.0.0"};
    // Each neighbouring pair is compared both ways. beta.11 above beta.2 shows numeric identifiers
    // compare as numbers, and the 20-digit identifier ranks above them although it does not fit in
    // 64 bits.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto a = parse_version(ascending[i]), b = parse_version(ascending[i + 1]);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(compare_versions(*a, *b), std::strong_ordering::less)
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(compare_versions(*b, *a), std::strong_ordering::greater);
    }
    // Build metadata plays no part in precedence, so +a and +b compare equal.
    EXPECT_EQ(compare_versions(*parse_version("0.1.4+a"), *parse_version("0.1.4+b")),
              std::strong_ordering::equal);
}

// ---- minisign ----------------------------------------------------------------------------

class Minisign : public ::testing::Test {
protected:
    // The keys are made once for the whole suite, because each key pair runs minisign; the pointer
    // is deleted again in TearDownTestSuite.
    static void SetUpTestSuite() { keys_ = new test::MinisignKeys(); }
    static void TearDownTestSuite() {
        delete keys_;
        keys_ = nullptr;
    }
    // When parsing fails, the test records an error and gets a default PublicKey so that it can go
    // on.
    static PublicKey key(const std::string& name = "good") {
        auto parsed = parse_public_key(keys_->pub_text(name));
        EXPECT_TRUE(parsed) << describe_minisign_error(parsed.error());
        return parsed ? *parsed : PublicKey{};
    }
    // A parse failure is passed through unchanged, so callers see a malformed text and a failed
    // verification against the good key as the same kind of result.
    static std::expected<void, MinisignError> check(const std::string& signature_text,
                                                    std::string_view content) {
        auto signature = parse_signature(signature_text);
        if (!signature) return std::unexpected(signature.error());
        return verify(key(), *signature, bytes_of(content));
    }
    static inline test::MinisignKeys* keys_ = nullptr;
    static constexpr std::string_view content = "#!/bin/sh\necho new program\n";
};

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheKey) {
    const auto prehashed = keys_->sign(content);
    const auto legacy = keys_->sign(content, "good", true);
    // The parser's prehashed flag must tell the default kind from the kind made with -l.
    ASSERT_TRUE(parse_signature(prehashed)->prehashed);
    ASSERT_FALSE(parse_signature(legacy)->prehashed);
    EXPECT_TRUE(check(prehashed, content));
    EXPECT_TRUE(check(legacy, content));
    // The bare key line, as minisign -P takes it, names the same key.
    const auto pub = keys_->pub_text();
    // Everything after the first newline is the base64 key line alone, without the untrusted
    // comment above it.
    const auto line = pub.substr(pub.find('\n') + 1);
    auto bare = parse_public_key(line);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->key, key().key);
    // The key id is shown as minisign shows it in the key file's comment.
    EXPECT_THAT(pub, HasSubstr("minisign public key " + key_id_text(key().id)));
}

TEST_F(Minisign, RefusesAnotherKeyATamperedFileAndATamperedTrustedComment) {
    const auto good = keys_->sign(content);
    // For the trusted comment case the file is unchanged, so only the global signature over the
    // comment fails; a signature from the other key is reported as a key mismatch.
    struct Case {
        const char* name;
        std::string signature;
        std::string file;
        MinisignErrorKind kind;
    } cases[] = {
        {"another key", keys_->sign(content, "other"), std::string(content),
         MinisignErrorKind::KeyMismatch},
        {"tampered file", good, std::string(content) + " ", MinisignErrorKind::BadSignature},
        {"tampered legacy file", keys_->sign(content, "good", true), "x",
         MinisignErrorKind::BadSignature},
        {"tampered trusted comment", test::with_trusted_comment(good, "timestamp:2 file:artefact"),
         std::string(content), MinisignErrorKind::BadTrustedComment},
    };
    for (const auto& c : cases) {
        auto checked = check(c.signature, c.file);
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error().kind, c.kind) << c.name;
    }
    // The description names both key ids, each written by key_id_text.
    auto other = check(keys_->sign(content, "other"), content);
    EXPECT_EQ(describe_minisign_error(other.error()),
              "the signature was made with another key (key id " +
                  key_id_text(parse_signature(keys_->sign(content, "other"))->key_id) +
                  ", expected " + key_id_text(key().id) + ")");
}

TEST_F(Minisign, RefusesMalformedTexts) {
    // A signature text has four lines: untrusted comment, signature, trusted comment and global
    // signature.
    const auto good = keys_->sign(content);
    std::vector<std::string> lines;
    std::istringstream in(good);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    auto join = [](std::initializer_list<std::string> parts) {
        std::string out;
        for (const auto& p : parts) out += p + "\n";
        return out;
    };
    // The signature line with its algorithm changed to an unknown one.
    auto sig = *decode_base64(lines[1]);
    // The first two decoded bytes are the algorithm tag, so changing the second keeps valid base64
    // but names an algorithm that is not known.
    sig[1] = 'X';
    // In order: empty text, no fourth line, a trusted comment line without its prefix, an
    // untrusted comment line without its prefix, a signature line missing its first four
    // characters, a global signature with one extra character, and the unknown algorithm.
    const std::string signatures[] = {
        "",
        join({lines[0], lines[1], lines[2]}),
        join({lines[0], lines[1], "comment: x", lines[3]}),
        join({"comment", lines[1], lines[2], lines[3]}),
        join({lines[0], lines[1].substr(4), lines[2], lines[3]}),
        join({lines[0], lines[1], lines[2], lines[3] + "A"}),
        join({lines[0], net::base64_encode(sig), lines[2], lines[3]}),
    };
    for (const auto& text : signatures) {
        auto parsed = parse_signature(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().kind, MinisignErrorKind::MalformedSignature) << text;
    }
    // CRLF line ends are read like LF ones.
    std::string crlf;
    for (const auto& l : lines) crlf += l + "\r\n";
    EXPECT_TRUE(check(crlf, content));

    const auto pub = keys_->pub_text();
    // Refused keys: empty text, a comment line alone, extra text after the key, a single short
    // base64 line, and a key file with its last five characters cut off.
    for (const std::string& text :
         {std::string(), std::string("untrusted comment: x\n"), pub + "more\n",
          std::string("RWQ=\n"), pub.substr(0, pub.size() - 5)}) {
        auto parsed = parse_public_key(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().kind, MinisignErrorKind::MalformedKey) << text;
    }
}

// Missing padding, misplaced or extra '=', two padded groups joined together, a space, a newline
// and the URL-safe '-' are all refused.
TEST(Base64, DecodesOnlyPaddedStandardBase64) {
    const std::pair<const char*, const char*> good[] = {
        {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"+/+/", "\xfb\xff\xbf"}};
    for (const auto& [text, bytes] : good) EXPECT_EQ(decode_base64(text), bytes) << text;
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v ", "Zm-v", "Zm9v\n", "=Zg="})
        EXPECT_FALSE(decode_base64(bad)) << bad;
}

// ---- manifest ----------------------------------------------------------------------------

TEST(Manifest, ReadsTheOfferOfThePlatform) {
    // Unknown members such as extra are ignored, and only the requested platform's entry is
    // checked: the other entry has no signature and causes no error.
    const auto manifest = read_manifest(
        R"({"version":"0.2.0","notes":"Fixes","pub_date":"2026-01-01T00:00:00Z","extra":[1,{}],
            "platforms":{"windows-x86_64":{"url":"w"},
                         "linux-x86_64":{"signature":"c2ln","url":"https://h/f"}}})",
        "linux-x86_64");
    ASSERT_TRUE(manifest) << json::describe_read_error(manifest.error());
    EXPECT_EQ(manifest->version, "0.2.0");
    EXPECT_EQ(manifest->notes, "Fixes");
    ASSERT_TRUE(manifest->build);
    EXPECT_EQ(manifest->build->url, "https://h/f");
    EXPECT_EQ(manifest->build->signature, "c2ln");

    // notes may be missing or null; a platform missing from platforms leaves build empty instead
    // of failing.
    for (const char* no_notes : {R"({"version":"1.0.0","platforms":{}})",
                                 R"({"version":"1.0.0","notes":null,"platforms":{}})"}) {
        const auto m = read_manifest(no_notes, "linux-x86_64");
        ASSERT_TRUE(m) << no_notes;
        EXPECT_FALSE(m->notes);
        EXPECT_FALSE(m->build);
    }
}

TEST(Manifest, ReportsWhatIsWrong) {
    // The column is where the object ends: {"platforms":{}} is 16 characters long, so a missing
    // version is reported at column 16, and {"version":"1.0.0"} is 19, hence column 19.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"platforms":{}})", "missing field `version` at line 1 column 16"},
        {R"({"version":"1.0.0"})", "missing field `platforms` at line 1 column 19"},
        {R"({"version":1,"platforms":{}})", "invalid type: integer `1`, expected a string"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u"}}})",
         "missing field `signature`"},
        {R"({"version":"1.0.0","version":"1.0.0","platforms":{}})", "duplicate field `version`"},
        {R"({"version":"1.0.0","platforms":{}} x)", "trailing characters"},
        {"<html>", "expected value"},
    };
    for (const auto& [text, message] : cases) {
        const auto m = read_manifest(text, "linux-x86_64");
        ASSERT_FALSE(m) << text;
        EXPECT_THAT(json::describe_read_error(m.error()), HasSubstr(message)) << text;
    }
}

// ---- open_download -----------------------------------------------------------------------

TEST(OpenDownload, OpensTheArtefactAddressForDigitsAndDotsOnly) {
    // record keeps each URL instead of opening it, so the test sees exactly what would have been
    // opened.
    std::vector<std::string> opened;
    OpenUrlFunction record = [&](std::string_view url) -> std::expected<void, platform::OsError> {
        opened.emplace_back(url);
        return {};
    };
    // Any text made only of ASCII digits and dots is accepted, malformed ones such as 1..2 and ...
    // included, and goes between the fixed start and end of the download name.
    for (const char* version : {"0.2.0", "1..2", "...", "10"}) {
        opened.clear();
        ASSERT_TRUE(open_download_for(version, "https://updates.example", record)) << version;
        EXPECT_EQ(opened, std::vector<std::string>{"https://updates.example/quillforge_" +
                                                   std::string(version) + "_x86_64.AppImage"});
    }
    const std::pair<std::string, std::string> refused[] = {
        {"", R"("")"},
        {" ", R"(" ")"},
        {"1.2.3 ", R"("1.2.3 ")"},
        {"v1.2.3", R"("v1.2.3")"},
        {"1.2.3-beta", R"("1.2.3-beta")"},
        {"\xd9\xa1.2", "\"\xd9\xa1.2\""},  // ARABIC-INDIC DIGIT ONE
        {"1.2\t", R"("1.2\t")"},
        {"1\"2", R"("1\"2")"},
        {std::string("1\0", 2), R"("1\0")"},
        {"1\xe2\x80\x8b", R"("1\u{200b}")"},  // ZERO WIDTH SPACE
    };
    opened.clear();
    for (const auto& [version, quoted] : refused) {
        auto result = open_download_for(version, "https://updates.example", record);
        ASSERT_FALSE(result) << version;
        EXPECT_EQ(result.error(), "refusing to open a download for " + quoted);
    }
    // No refused version reached the opener.
    EXPECT_TRUE(opened.empty());

    OpenUrlFunction fail = [](std::string_view) -> std::expected<void, platform::OsError> {
        return std::unexpected(platform::OsError{ENOENT});
    };
    // When the opener fails, the error names the full URL, then the OS error text and its number.
    EXPECT_EQ(open_download_for("0.2.0", "https://u", fail).error(),
              "could not open https://u/quillforge_0.2.0_x86_64.AppImage: No such file or "
              "directory (os error 2)");
}

// Members come in the order version, notes, canInstall; notes are JSON-escaped, and missing notes
// are written as an empty string.
TEST(UpdateInfo, WritesAllThreeMembersInOrder) {
    EXPECT_EQ(write_update_info({.version = "0.2.0", .notes = "A \"fix\"\n"}, true),
              R"({"version":"0.2.0","notes":"A \"fix\"\n","canInstall":true})");
    EXPECT_EQ(write_update_info({.version = "0.2.0"}, false),
              R"({"version":"0.2.0","notes":"","canInstall":false})");
}

// ---- staged program file -----------------------------------------------------------------

class StagedProgramTest : public ::testing::Test {
protected:
    // Each test gets its own folder, named by process id and test name and emptied first, in case
    // an earlier run left it behind.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qf-staged-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        program_ = dir_ / "quillforge.AppImage";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // Names are sorted so that comparisons do not depend on the order of the directory
        // listing.
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    static mode_t mode_of(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
        return st.st_mode & 07777;
    }
    fs::path dir_, program_;
    // How long a creation waits for the folder's lock.
    static constexpr std::chrono::seconds patience{2};
};

TEST_F(StagedProgramTest, IsPrivateUntilCommittedThenReplacesTheProgramFile) {
    test::write_file(program_, "old");
    ::chmod(program_.c_str(), 0750);
    // The staged file is made in the program's own folder, with mode 0600 while it is written.
    auto staged = StagedProgram::create(program_, patience);
    ASSERT_TRUE(staged) << staged.error();
    EXPECT_EQ(staged->path().parent_path(), dir_);
    EXPECT_EQ(mode_of(staged->path()), 0600u);
    ASSERT_TRUE(staged->append("new "));
    ASSERT_TRUE(staged->append("bytes"));
    auto content = staged->content();
    ASSERT_TRUE(content);
    EXPECT_EQ(std::string(content->begin(), content->end()), "new bytes");
    // The program file keeps its old content until commit.
    EXPECT_EQ(test::read_file(program_), "old");
    ASSERT_TRUE(staged->commit());
    EXPECT_EQ(test::read_file(program_), "new bytes");
    // On commit the new file takes the old program file's mode, here 0750, and its name, and no
    // other file is left in the folder.
    EXPECT_EQ(mode_of(program_), 0750u);
    EXPECT_EQ(names(), std::vector<std::string>{"quillforge.AppImage"});
}

TEST_F(StagedProgramTest, LeavesNothingBehindWhenNotCommitted) {
    test::write_file(program_, "old");
    {
        // Two creations for one program get different paths; both objects are dropped at the end
        // of the block without a commit.
        auto first = StagedProgram::create(program_, patience);
        auto second = StagedProgram::create(program_, patience);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first->path(), second->path());
        ASSERT_TRUE(first->append("partial"));
    }
    // Destroying an uncommitted StagedProgram removed its file, partly written or not.
    EXPECT_EQ(names(), std::vector<std::string>{"quillforge.AppImage"});
    EXPECT_EQ(test::read_file(program_), "old");
    // A program file that does not exist yet gets 0755.
    const auto fresh = dir_ / "fresh";
    auto staged = StagedProgram::create(fresh, patience);
    ASSERT_TRUE(staged && staged->commit());
    EXPECT_EQ(mode_of(fresh), 0755u);
    // No folder, no file.
    auto missing = StagedProgram::create(dir_ / "no-folder" / "program", patience);
    ASSERT_FALSE(missing);
    // The error names the failing step, then the OS error text and its number.
    EXPECT_THAT(missing.error(), HasSubstr("creating a temporary file beside the program: No such "
                                           "file or directory (os error 2)"));
    // can_replace is false when the program's folder does not exist.
    EXPECT_FALSE(can_replace(dir_ / "no-folder" / "program"));
    EXPECT_TRUE(can_replace(program_));
}

// A process that ends while an install runs removes its file then; the install, were it to go
// on, could no longer replace the program file. Installs that have ended are not touched.
TEST_F(StagedProgramTest, AProcessThatEndsRemovesTheFilesOfItsRunningInstalls) {
    test::write_file(program_, "old");
    // Once committed, the staged file has become the file named committed and is no longer one of
    // the running installs.
    auto committed = StagedProgram::create(dir_ / "committed", patience);
    ASSERT_TRUE(committed && committed->append("done") && committed->commit());
    auto running = StagedProgram::create(program_, patience);
    ASSERT_TRUE(running && running->append("partial"));
    EXPECT_EQ(names().size(), 3u);

    // Only the file of the running, uncommitted install is removed; the committed file and the
    // program file stay.
    remove_running_staged_files();
    EXPECT_EQ(names(), (std::vector<std::string>{"committed", "quillforge.AppImage"}));
    // running's file is gone, so its commit fails and the program file keeps its old content.
    auto commit = running->commit();
    ASSERT_FALSE(commit);
    EXPECT_THAT(commit.error(), HasSubstr("replacing the program file"));
    EXPECT_EQ(test::read_file(program_), "old");
    EXPECT_EQ(test::read_file(dir_ / "committed"), "done");

    // A later install is known as running again.
    auto next = StagedProgram::create(program_, patience);
    // An install created after the sweep is tracked again, so the next sweep removes its file.
    ASSERT_TRUE(next);
    remove_running_staged_files();
    EXPECT_EQ(names(), (std::vector<std::string>{"committed", "quillforge.AppImage"}));
}

// What installs that were killed left: the temporary file's name, 0600, partly written.
const std::vector<std::string> stale_names = {".quillforge.AppImage.update-a1B2c3",
                                              ".quillforge.AppImage.update-ZZZZZZ"};

using test::hold;

// Creating a StagedProgram sweeps stale staged files of the same program. What goes is only
// regular files owned by this user whose names are the dotted program name, .update- and six
// letters or digits, and that no one holds locked.
TEST_F(StagedProgramTest, TheNextInstallRemovesOnlyTheFilesNoRunningInstallHolds) {
    test::write_file(program_, "old");
    auto running = StagedProgram::create(program_, patience);
    ASSERT_TRUE(running) << running.error();
    ASSERT_TRUE(running->append("half of it"));

    for (const auto& name : stale_names) {
        test::write_file(dir_ / name, "partial");
        ::chmod((dir_ / name).c_str(), 0600);
    }
    // Held by an install elsewhere (another descriptor's lock counts as another process's).
    test::write_file(dir_ / ".quillforge.AppImage.update-held00", "partial");
    // held keeps its descriptor, and with it the lock, until the end of the test.
    const auto held = hold(dir_ / ".quillforge.AppImage.update-held00");
    // Not ours: other names, and our name on a link, a folder or a FIFO.
    std::vector<std::string> kept = {"quillforge.AppImage",
                                     ".quillforge.AppImage.update-held00",
                                     running->path().filename(),
                                     ".quillforge.AppImage.update-abc12",
                                     ".quillforge.AppImage.update-abc1234",
                                     ".quillforge.AppImage.update-ab_123",
                                     "quillforge.AppImage.update-abc123",
                                     ".other.AppImage.update-abc123",
                                     ".quillforge.AppImage.update-link00",
                                     ".quillforge.AppImage.update-fold00",
                                     ".quillforge.AppImage.update-fifo00",
                                     "target"};
    // kept[3] to kept[7] and kept[11] are plain files whose names do not fit the pattern; kept[8]
    // to kept[10] fit it but are a link, a folder and a FIFO.
    for (const auto& name : {kept[3], kept[4], kept[5], kept[6], kept[7], kept[11]})
        test::write_file(dir_ / name, "x");
    // The link points at target, so target keeping its content shows that the sweep did not follow
    // the link.
    fs::create_symlink(dir_ / "target", dir_ / kept[8]);
    fs::create_directory(dir_ / kept[9]);
    ASSERT_EQ(::mkfifo((dir_ / kept[10]).c_str(), 0600), 0);
    // Another user's file under our name (only root can make one).
    if (::geteuid() == 0) {
        kept.push_back(".quillforge.AppImage.update-other0");
        test::write_file(dir_ / kept.back(), "x");
        // chown gives the file to another user id and group id, so it is no longer this user's.
        ASSERT_EQ(::chown((dir_ / kept.back()).c_str(), 65534, 65534), 0);
    }

    auto next = StagedProgram::create(program_, patience);
    ASSERT_TRUE(next) << next.error();
    // The new install's own file is expected as well.
    kept.push_back(next->path().filename());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names(), kept);
    EXPECT_EQ(test::read_file(dir_ / "target"), "x");
    // The running install goes on unharmed.
    ASSERT_TRUE(running->append(", then the rest"));
    ASSERT_TRUE(running->commit());
    EXPECT_EQ(test::read_file(program_), "half of it, then the rest");
}

TEST_F(StagedProgramTest, AStartRemovesStaleFilesButNotWhileAnInstallIsCreatingOne) {
    test::write_file(program_, "old");
    for (const auto& name : stale_names) test::write_file(dir_ / name, "partial");
    {
        // An install between making its file and locking it holds the folder shared.
        const auto creating = hold(dir_, LOCK_SH);
        // While the folder is held, even shared, the sweep removes nothing, so all three files are
        // still there.
        remove_stale_staged_files(program_);
        EXPECT_EQ(names().size(), 3u);
    }
    // Once the shared hold is released, both stale files go and only the program file is left.
    remove_stale_staged_files(program_);
    EXPECT_EQ(names(), std::vector<std::string>{"quillforge.AppImage"});
    // A folder that does not exist is no error.
    remove_stale_staged_files(dir_ / "no-folder" / "program");
}

TEST_F(StagedProgramTest, AFolderLockedForAllOfItsPatienceFailsTheCreation) {
    test::write_file(program_, "old");
    for (const auto& name : stale_names) test::write_file(dir_ / name, "partial");
    const auto held = hold(dir_, LOCK_EX);
    const auto started = std::chrono::steady_clock::now();
    // The exclusive hold never ends during the call, so the creation must give up after its 300 ms
    // patience.
    auto refused = StagedProgram::create(program_, std::chrono::milliseconds(300));
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "the program's folder " + dir_.string() + " is locked by another process");
    // The upper bound shows the creation does not wait much longer than its patience.
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(2));
    // Nothing made, nothing swept.
    EXPECT_EQ(names().size(), 3u);
}

// ---- the program file and the restart ----------------------------------------------------

TEST(ProgramFile, IsTheImageWhenRunAsOneElseTheExecutableWithLinksResolved) {
    // A non-empty image path wins, and an empty or absent one falls back to the executable path;
    // either has symbolic links resolved, while a path that does not exist comes back as given.
    const auto dir = fs::temp_directory_path() / ("qf-program-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    test::write_file(dir / "real", "x");
    fs::create_symlink(dir / "real", dir / "link");
    EXPECT_EQ(program_file_from(std::string((dir / "link").string()), "/usr/bin/quillforge"),
              dir / "real");
    EXPECT_EQ(program_file_from(std::nullopt, dir / "link"), dir / "real");
    EXPECT_EQ(program_file_from(std::string(), dir / "real"), dir / "real");
    EXPECT_EQ(program_file_from(std::nullopt, dir / "missing"), dir / "missing");
    fs::remove_all(dir);
}

// Runs in a child copy of this test program (see RestartsIntoTheInstalledFile).
TEST(RestartProbe, Stage) {
    // The variable names the file to restart into and marks this run as the child started by the
    // restart test.
    const char* program = std::getenv("QF_UPDATER_RESTART_INTO");
    if (!program) GTEST_SKIP() << "runs only inside Restart.RestartsIntoTheInstalledFile";
    // The remembered arguments include one with a space and an empty one, both of which must reach
    // the new program unchanged.
    platform::remember_arguments(std::vector<std::string>{"quillforge", "--a flag", ""});
    // A successful restart replaces this process and never returns; on failure, exit code 3 makes
    // the parent's run_quietly return false.
    auto failed = product_settings().restart(shell::AppHandle{}, program);
    std::printf("restart failed: %s\n", failed ? "returned" : failed.error().c_str());
    std::exit(3);
}

TEST(Restart, RestartsIntoTheInstalledFile) {
    const auto dir = fs::temp_directory_path() / ("qf-restart-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto program = dir / "quillforge_0.2.0_x86_64.AppImage";
    const auto out = dir / "argv";
    // The "new bytes": a program that writes what it was started with.
    test::write_file(program,
                     "#!/bin/sh\nprintf '%s\\n' \"new bytes\" \"$@\" > \"" + out.string() + "\"\n");
    ::chmod(program.c_str(), 0755);
    ::setenv("QF_UPDATER_RESTART_INTO", program.c_str(), 1);
    // The test binary runs itself again, filtered to the probe, so the restart replaces that child
    // and not this process.
    const auto self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_TRUE(test::run_quietly({self, "--gtest_filter=RestartProbe.Stage"}));
    ::unsetenv("QF_UPDATER_RESTART_INTO");
    // After the fixed line come --a flag and an empty line for the empty argument; the first
    // remembered argument is not among the script's arguments.
    EXPECT_EQ(test::read_file(out), "new bytes\n--a flag\n\n");
    // A file that cannot be started is reported, and the program goes on.
    ::setenv("QF_UPDATER_RESTART_INTO", (dir / "missing").c_str(), 1);
    // With a file that does not exist the restart fails, the probe exits with 3, and run_quietly
    // returns false.
    EXPECT_FALSE(test::run_quietly({self, "--gtest_filter=RestartProbe.Stage"}));
    ::unsetenv("QF_UPDATER_RESTART_INTO");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qf::updater
