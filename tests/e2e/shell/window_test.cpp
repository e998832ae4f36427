// The real window under Xvfb (run by ctest through xvfb-run): the program starts, shows window
// `main`, serves the page from quillforge://app/ under its policy, answers through the real
// bridge, saves a snapshot and refuses to leave the app origin. One program run serves every case.
//
// QF_E2E_SUBJECT picks the program: unset or "stand-in" runs quillforge-e2e-app (the shell with a
// stub handler), "program" runs quillforge-twin (the program's own hook, dispatcher and shell,
// with the test programs' flags and the probe). Either runs with its home, configuration,
// ProgramData and Wine prefix inside the test's own folder and a lockfile path that does not
// exist, so nothing outside that folder is read and no League client is found. The window's
// frames, as the screen showed them from its start until the probe was done, are saved to
// build/start-frames/<subject>/.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "start_frames.hpp"

namespace {

namespace fs = std::filesystem;

struct Subject {
    std::string_view name;
    const char* path;
    // What source_label answers: the stub's text, or the default provider's label.
    std::string_view source_label;
};

constexpr Subject stand_in{"stand-in", QF_E2E_APP, "stub"};
constexpr Subject program{"program", QF_TWIN, "OP.GG"};

const Subject& subject() {
    static const Subject& chosen = []() -> const Subject& {
        const char* name = std::getenv("QF_E2E_SUBJECT");
        if (!name || !*name || name == stand_in.name) return stand_in;
        if (name == program.name) return program;
        std::fprintf(stderr, "QF_E2E_SUBJECT must be \"stand-in\" or \"program\", not \"%s\"\n",
                     name);
        std::exit(2);
    }();
    return chosen;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string run_command(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// The mapped windows titled "quillforge" (xwininfo lists: 0x… "title": …). GDK's hidden client
// leader window carries the program name as its title too, so unmapped ones do not count.
std::vector<std::string> shown_windows_titled_quillforge() {
    std::vector<std::string> ids;
    auto tree = run_command("xwininfo -root -tree");
    std::regex titled(R"((0x[0-9a-f]+) "quillforge":)");
    for (auto it = std::sregex_iterator(tree.begin(), tree.end(), titled);
         it != std::sregex_iterator(); ++it) {
        std::string id = (*it)[1];
        if (run_command("xwininfo -id " + id).find("Map State: IsViewable") != std::string::npos) {
            ids.push_back(std::move(id));
        }
    }
    return ids;
}

class WindowTest : public ::testing::Test {
protected:
    static inline fs::path dir;
    static inline pid_t child = -1;
    static inline boost::json::object probe;
    static inline std::string window_id;
    static inline std::vector<qf::e2e::Frame> frames;

    static void SetUpTestSuite() {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        dir = fs::temp_directory_path() / fmt::format("qf-e2e-{}", ::getpid());
        fs::remove_all(dir);
        for (auto sub : {"home", "config", "cache", "data", "state", "programdata", "wine"}) {
            fs::create_directories(dir / sub);
        }
        const char* path = subject().path;
        qf::e2e::StartFrames recorder("quillforge");
        child = ::fork();
        if (child == 0) {
            int err = ::open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            ::setenv("QUILLFORGE_E2E_PROBE", dir.c_str(), 1);
            ::setenv("HOME", (dir / "home").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
            ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
            ::setenv("ProgramData", (dir / "programdata").c_str(), 1);
            ::setenv("WINEPREFIX", (dir / "wine").c_str(), 1);
            ::setenv("QUILLFORGE_LOCKFILE", lockfile().c_str(), 1);
            ::unsetenv("QUILLFORGE_PROVIDER");
            ::unsetenv("QUILLFORGE_LOCAL_CA");
            ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
            ::setenv("GDK_BACKEND", "x11", 1);
            if (&subject() == &program) {
                // The twin's peers on loopback, where nothing answers.
                ::execl(path, path, "--live-url", "https://127.0.0.1:9", "--ddragon-url",
                        "http://127.0.0.1:9", static_cast<char*>(nullptr));
            } else {
                ::execl(path, path, static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!fs::exists(dir / "done")) {
            int status;
            if (::waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                FAIL() << "the program ended early: " << read_file(dir / "stderr.txt");
            }
            if (std::chrono::steady_clock::now() > deadline) {
                FAIL() << "no probe result in time: " << read_file(dir / "stderr.txt");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        frames = recorder.stop();
        qf::e2e::save_frames(frames, fs::path(QF_START_FRAMES) / subject().name);
        probe = boost::json::parse(read_file(dir / "probe.json")).as_object();
        if (auto shown = shown_windows_titled_quillforge(); !shown.empty())
            window_id = shown.front();
    }

    static void TearDownTestSuite() {
        if (child > 0) {
            ::kill(child, SIGTERM);
            int status;
            ::waitpid(child, &status, 0);
        }
        // Kept after a failure, for its stderr.txt, probe.json and snapshot.png. The web view's
        // helper processes outlive the program by a moment and may still write into its folders.
        if (::testing::UnitTest::GetInstance()->failed_test_count() == 0) {
            std::error_code ec;
            for (int attempt = 0; attempt < 50 && (fs::remove_all(dir, ec), ec); ++attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }

    static const boost::json::object& page() { return probe.at("page").as_object(); }
    // Never created: the League client is not running.
    static fs::path lockfile() { return dir / "no-client" / "lockfile"; }
};

TEST_F(WindowTest, WindowMainHasItsTitleSizeAndMinimumSize) {
    ASSERT_FALSE(window_id.empty()) << run_command("xwininfo -root -tree");
    auto hints = run_command("xprop -id " + window_id + " WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("program specified minimum size: 380 by 560"), std::string::npos) << hints;
    EXPECT_EQ(hints.find("maximum size"), std::string::npos) << hints;
    auto info = run_command("xwininfo -id " + window_id);
    EXPECT_NE(info.find("Width: 420"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 700"), std::string::npos) << info;
    auto icon = run_command("xprop -id " + window_id + " -notype _NET_WM_ICON | head -c 200");
    EXPECT_NE(icon.find("Icon (32 x 32)"), std::string::npos) << icon;
}

TEST_F(WindowTest, PageComesFromTheAppSchemeUnderItsPolicy) {
    const auto& p = page();
    ASSERT_FALSE(p.contains("probeError")) << boost::json::serialize(p);
    EXPECT_EQ(p.at("location"), "quillforge://app/index.html");
    const auto& own = p.at("ownFetch").as_object();
    EXPECT_EQ(own.at("status"), 200) << boost::json::serialize(own);
    EXPECT_EQ(own.at("type"), "text/html");
    EXPECT_EQ(own.at("csp"),
              "default-src 'self'; style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
              "font-src https://fonts.gstatic.com; img-src 'self' data: "
              "https://ddragon.leagueoflegends.com");
    EXPECT_EQ(p.at("inlineScript"), "blocked");
    EXPECT_EQ(p.at("dataImage"), "loaded");
    EXPECT_EQ(p.at("outsideFetch"), "refused");
    // Refused by the policy, not merely unreachable: each shows up as a violation.
    bool script = false, image = false, connect = false;
    for (const auto& v : p.at("violations").as_array()) {
        std::string directive(v.at("directive").as_string());
        std::string blocked(v.at("blocked").as_string());
        script = script || directive.starts_with("script-src");
        image = image || (directive == "img-src" && blocked.starts_with("http://127.0.0.1:65535"));
        connect = connect ||
                  (directive == "connect-src" && blocked.starts_with("http://127.0.0.1:65535"));
    }
    EXPECT_TRUE(script && image && connect) << boost::json::serialize(p.at("violations"));
}

TEST_F(WindowTest, BridgeAnswersCommands) {
    const auto& p = page();
    EXPECT_EQ(p.at("hostType"), "object");
    EXPECT_EQ(p.at("hostKeys"), boost::json::parse(R"(["invoke","listen"])"));
    const auto label = boost::json::string(subject().source_label);
    EXPECT_EQ(p.at("sourceLabel"), (boost::json::object{{"ok", label}}));
    EXPECT_EQ(p.at("pageLabel"), label);  // the page's own call, shown in its footer
    EXPECT_EQ(
        p.at("refusedCommand"),
        boost::json::parse(
            R"({"err":"command \"plugin:updater|check\" is not allowed in window \"main\""})"));
    EXPECT_TRUE(p.at("badArguments").as_object().contains("err"));
    EXPECT_EQ(
        p.at("missingArgument").as_object(),
        boost::json::parse(
            R"({"err":"command \"open_download\" is missing the required argument \"version\""})"));
}

// Index of the first page log entry starting with `entry`, or -1.
long log_index(const boost::json::array& log, std::string_view entry) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].as_string().starts_with(entry)) return static_cast<long>(i);
    }
    return -1;
}

TEST_F(WindowTest, StandInEventArrivesBeforeItsReply) {
    if (&subject() != &stand_in) GTEST_SKIP() << "only the stand-in emits while it answers";
    // The stand-in emits "lcu:status" on a worker before it answers source_label.
    const auto& log = page().at("log").as_array();
    ASSERT_GE(log_index(log, "event:lcu:status {\"event\":\"clientConnected\"}"), 0)
        << boost::json::serialize(log);
    EXPECT_LT(log_index(log, "event:lcu:status"), log_index(log, "reply:source_label"))
        << boost::json::serialize(log);
}

TEST_F(WindowTest, ProgramFindsNoClientAndSearchedOnlyTheTestFolder) {
    if (&subject() != &program) GTEST_SKIP() << "the stand-in has no League client watcher";
    const auto& p = page();
    EXPECT_GE(log_index(p.at("log").as_array(), "reply:source_label"), 0)
        << boost::json::serialize(p.at("log"));
    // The watcher's status, as the page reads it through the bridge.
    ASSERT_TRUE(p.at("clientStatus").as_object().contains("ok"))
        << boost::json::serialize(p.at("clientStatus"));
    const auto& status = p.at("clientStatus").at("ok").as_object();
    EXPECT_EQ(status.at("event"), "clientOffline") << boost::json::serialize(status);
    const auto& searched = status.at("searched").as_array();
    ASSERT_FALSE(searched.empty());
    EXPECT_EQ(searched.front(), lockfile().c_str());
    for (const auto& path : searched) {
        EXPECT_TRUE(path.as_string().starts_with(dir.string() + "/")) << path;
    }
    // The watcher reports once, at start, before the page has loaded: that event finds no
    // listener, so the page normally sees none. One that does arrive carries this same status.
    constexpr std::string_view event = "event:lcu:status ";
    for (const auto& entry : p.at("log").as_array()) {
        std::string_view text = entry.as_string();
        if (text.starts_with(event)) {
            EXPECT_EQ(boost::json::parse(text.substr(event.size())), status) << text;
        }
    }
}

TEST_F(WindowTest, SnapshotIsNotBlank) {
    EXPECT_EQ(probe.at("snapshotError"), "");
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_filename((dir / "snapshot.png").c_str(), &error);
    ASSERT_NE(texture, nullptr) << (error ? error->message : "");
    int w = gdk_texture_get_width(texture);
    int h = gdk_texture_get_height(texture);
    EXPECT_GE(w, 380);
    EXPECT_GE(h, 560);
    std::vector<guchar> pixels(static_cast<std::size_t>(w) * h * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(w) * 4);
    g_object_unref(texture);
    // The page's dark background, with text on it: many pixels of the background colour and a
    // good share that differ from it.
    auto at = [&](std::size_t i) { return pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16; };
    auto background = at(static_cast<std::size_t>(w) * 4 * (h - 5) + 4 * 5);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) differ += at(i) != background;
    EXPECT_GT(differ, pixels.size() / 4 / 200) << "blank snapshot";
    // Stored BGRA in memory (Cairo order): the blue byte of #0d0f13 is 0x13.
    EXPECT_LT((background & 0xff) + (background >> 8 & 0xff) + (background >> 16 & 0xff), 90u);
}

// The page's background colour (dist/styles.css).
constexpr std::uint32_t page_background = 0x0d0f13;

// Every frame the screen showed of the window, from the first on, is dark: neither the
// toolkit's grey window nor a white web view shows before the page has drawn itself.
TEST_F(WindowTest, StartShowsNoWhiteFrame) {
    ASSERT_FALSE(frames.empty()) << "the window was never seen on the screen";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        const double white = f.share_near(0xffffff, 0x20);
        // Every channel at most 0x30: black, the page's background and its dark surfaces, not the
        // toolkit's grey (0x35).
        const double dark = f.share_near(0x000000, 0x30);
        std::printf("frame %zu at %lld ms: white %.3f, dark %.3f, page background %.3f\n", i,
                    static_cast<long long>(f.at.count()), white, dark,
                    f.share_near(page_background, 2));
        EXPECT_LT(white, 0.5) << "frame " << i << " at " << f.at.count() << " ms";
        EXPECT_GT(dark, 0.8) << "frame " << i << " at " << f.at.count() << " ms";
    }
    EXPECT_GT(frames.back().share_near(page_background, 2), 0.5) << "the page at the end";
}

TEST_F(WindowTest, NavigationAwayFromTheAppOriginIsRefused) {
    EXPECT_EQ(probe.at("uriAfterNavigation"), "quillforge://app/index.html");
    std::vector<std::string> refused;
    for (const auto& r : probe.at("refusedNavigations").as_array()) {
        refused.emplace_back(r.as_string());
    }
    // Script may not open windows at all; a link to another origin, and a navigation by script,
    // reach the policy and are refused.
    EXPECT_EQ(probe.at("navigation"), boost::json::parse(R"({"opened":false})"));
    EXPECT_EQ(shown_windows_titled_quillforge().size(), 1u) << run_command("xwininfo -root -tree");
    for (auto want : {"http://127.0.0.1:65535/link", "http://127.0.0.1:65535/navigation"}) {
        EXPECT_NE(std::find(refused.begin(), refused.end(), want), refused.end())
            << want << " in " << boost::json::serialize(probe.at("refusedNavigations"));
    }
}

}  // namespace
