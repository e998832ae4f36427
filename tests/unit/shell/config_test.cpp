/*
 * Checks the app context built at compile time: identity, the main window's settings, the content
 * security policy, command permissions, updater settings, the default icon and the embedded page
 * assets. Two helpers read dist/styles.css under QF_SOURCE_DIR and extract the body rule's
 * background, following var() references. That lets the window colour test compare against the
 * style sheet's real value instead of a copy of it. The asset tests decompress each embedded page
 * file and compare it byte for byte with the file on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "config/app_context.hpp"
#include "config/origins.hpp"

namespace qf::config {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AppContext, IdentityAndWindowMain) {
    auto context = build_app_context();
    EXPECT_EQ(context.config.identity.product_name, "quillforge");
    EXPECT_EQ(context.config.identity.version, "0.1.4");
    EXPECT_EQ(context.config.identity.identifier, "com.quillforge.desktop");
    // The parsed package version must agree with the identity version string.
    EXPECT_EQ(context.package.version, (SemVer{0, 1, 4}));
    ASSERT_EQ(context.config.windows.size(), 1u);
    const auto* main = context.window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->title, "quillforge");
    EXPECT_EQ(main->page, "index.html");
    EXPECT_EQ(main->size, (Size{420, 700}));
    EXPECT_EQ(main->min_size, (Size{380, 560}));
    // max_size is empty here, so the window has no upper size limit.
    EXPECT_FALSE(main->max_size);
    EXPECT_EQ(main->theme, Theme::Dark);
    EXPECT_TRUE(main->resizable && main->visible && main->decorations && main->create_at_start);
    EXPECT_FALSE(main->centered || main->maximized || main->fullscreen || main->zoom_hotkeys);
}

// The trimmed value of the first declaration `name: value;` in `text`, or "".
std::string declared(std::string_view text, std::string_view name) {
    // Each occurrence of name counts only when it starts a token and is directly followed by ':'.
    // In "--bg: #111; background: var(--bg);", searching "bg" skips the match inside "--bg"
    // because a '-' comes before it.
    for (auto at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const auto colon = at + name.size();
        const bool starts =
            at == 0 || std::string_view(" \n\t;{").find(text[at - 1]) != std::string_view::npos;
        if (!starts || colon >= text.size() || text[colon] != ':') continue;
        // When no ';' follows, find gives npos and the value runs to the end of the text.
        auto value = text.substr(colon + 1, text.find(';', colon) - colon - 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        return std::string(value);
    }
    return "";
}

// The page's background as its style sheet writes it: the body rule's background, with its
// var() references followed to the colour.
std::optional<Rgb> page_background() {
    const std::string css = read_file(std::string(QF_SOURCE_DIR) + "/dist/styles.css");
    const auto rule = css.find("\nbody {");
    if (rule == std::string::npos) return std::nullopt;
    const std::string_view sheet(css);
    // The search for background is confined to the body rule, from "\nbody {" to its first '}'.
    std::string value = declared(sheet.substr(rule, css.find('}', rule) - rule), "background");
    // "var(--bg)" has size 9, so substr(4, 4) gives "--bg", which is then looked up in the whole
    // sheet. Four hops at most keeps a cycle of references from looping forever.
    for (int hop = 0; hop < 4 && value.starts_with("var(") && value.ends_with(")"); ++hop) {
        value = declared(sheet, std::string_view(value).substr(4, value.size() - 5));
    }
    // Only the six-digit #rrggbb form is parsed; any other form gives nullopt and fails the
    // ASSERT.
    if (value.size() != 7 || value[0] != '#') return std::nullopt;
    // byte(i) parses the hex pair at offset 1 + 2i, so in "#a1b2c3", byte(1) reads "b2", which is
    // 178.
    auto byte = [&](int i) {
        return static_cast<std::uint8_t>(std::stoi(value.substr(1 + 2 * i, 2), nullptr, 16));
    };
    return Rgb{byte(0), byte(1), byte(2)};
}

// The window shows the page's colour before the page draws, so a start never flashes another.
TEST(AppContext, WindowMainIsPaintedInThePageBackground) {
    const auto page = page_background();
    ASSERT_TRUE(page) << "no background colour found for the body in dist/styles.css";
    EXPECT_EQ(*page, (Rgb{0x0d, 0x0f, 0x13}));
    // The window's background is compared with the whole optional, so it must be set and equal.
    EXPECT_EQ(build_app_context().window("main")->background, page);
}

TEST(AppContext, PolicyHasItsFourDirectives) {
    EXPECT_EQ(content_security_policy(),
              "default-src 'self'; "
              "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
              "font-src https://fonts.gstatic.com; "
              "img-src 'self' data: https://ddragon.leagueoflegends.com");
    // The image origin constant must appear in the policy text.
    EXPECT_NE(content_security_policy().find(ddragon_origin), std::string::npos);
    EXPECT_EQ(build_app_context().config.csp, content_security_policy());
}

TEST(AppContext, WindowMainMayCallTheEightCommandsAndNothingElse) {
    auto context = build_app_context();
    // Each page command must be allowed for the main window and refused for any other window.
    for (auto cmd : page_commands()) {
        EXPECT_TRUE(window_may_call(context.capabilities, "main", cmd)) << cmd;
        EXPECT_FALSE(window_may_call(context.capabilities, "other", cmd)) << cmd;
    }
    EXPECT_EQ(page_commands().size(), 8u);
    // Plugin commands, a case change, a trailing space and the empty name are all refused, so
    // matching is exact.
    for (auto cmd : {"plugin:updater|check", "plugin:updater|download_and_install", "Fetch_build",
                     "fetch_build ", ""}) {
        EXPECT_FALSE(window_may_call(context.capabilities, "main", cmd)) << cmd;
    }
    EXPECT_TRUE(window_may_listen(context.capabilities, "main"));
    EXPECT_FALSE(window_may_listen(context.capabilities, "other"));
}

TEST(AppContext, UpdaterSettingsComeFromTheBuild) {
    const auto& updater = build_app_context().config.updater;
    ASSERT_EQ(updater.endpoints.size(), 1u);
    // The single endpoint is derived from the origin rather than configured on its own.
    EXPECT_EQ(updater.endpoints[0], updater.origin + "/latest.json");
    EXPECT_TRUE(updater.origin.starts_with("https://"));
    EXPECT_EQ(updater.windows_install_mode, "passive");
}

TEST(AppContext, DefaultWindowIconIsOpaque32By32) {
    auto icon = build_app_context().default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 × 32 pixels × 4 RGBA bytes = 4096.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Starting at index 3 and stepping by 4 visits every alpha byte.
    for (std::size_t i = 3; i < icon.rgba.size(); i += 4) ASSERT_EQ(icon.rgba[i], 255) << i;
    // Near-black corner, and more than one colour in it.
    EXPECT_LT(icon.rgba[0] + icon.rgba[1] + icon.rgba[2], 60);
    // This fails if every byte equals the first pixel's red byte or 255, so the image must hold
    // other colour values.
    EXPECT_FALSE(std::all_of(icon.rgba.begin(), icon.rgba.end(),
                             [&](unsigned char c) { return c == icon.rgba[0] || c == 255; }));
}

TEST(PageAssets, TheThreePageFilesDecompressToTheSources) {
    auto context = build_app_context();
    for (auto name : {"index.html", "main.js", "styles.css"}) {
        auto key = std::string("/") + name;
        const auto* file = context.assets.find(key);
        ASSERT_NE(file, nullptr) << key;
        auto plain = decompress(*file);
        ASSERT_TRUE(plain) << plain.error();
        EXPECT_EQ(*plain, read_file(std::string(QF_SOURCE_DIR) + "/dist/" + name)) << key;
        // Each stored copy must be smaller than its plain size.
        EXPECT_LT(file->data.size(), file->plain_size) << "stored compressed: " << key;
    }
    // Lookup is by exact key, so the same name without its leading slash is not found.
    EXPECT_EQ(context.assets.find("index.html"), nullptr);  // keys have the leading slash
    EXPECT_EQ(context.assets.find("/missing.js"), nullptr);
}

TEST(PageAssets, CorruptDataIsAnErrorNotACrash) {
    const unsigned char junk[] = {0xff, 0x00, 0x13, 0x37};
    // The declared plain size of 100 cannot be met by these four bytes; decompress must report an
    // error.
    EmbeddedFile file{"/x.js", junk, 100};
    EXPECT_FALSE(decompress(file));
}

TEST(PageAssets, ContentTypeFollowsTheExtension) {
    EXPECT_EQ(content_type_for("/index.html"), "text/html");
    EXPECT_EQ(content_type_for("/main.js"), "text/javascript");
    EXPECT_EQ(content_type_for("/styles.css"), "text/css");
    // Extensions match regardless of case, and a directory in the path does not matter.
    EXPECT_EQ(content_type_for("/a/B.PNG"), "image/png");
    EXPECT_EQ(content_type_for("/noext"), "application/octet-stream");
    // A dot in a directory name does not count as an extension.
    EXPECT_EQ(content_type_for("/dir.d/noext"), "application/octet-stream");
}

}  // namespace
}  // namespace qf::config
