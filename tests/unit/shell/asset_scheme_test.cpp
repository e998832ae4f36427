/*
 * Checks how URL paths map to embedded-asset keys and which URIs count as the app origin. Query
 * strings and fragments are cut off, an empty path or a bare slash maps to the index page, and
 * percent escapes are decoded. Broken escapes, escaped NUL bytes and relative paths give an empty
 * key. Only the exact app host under the custom scheme is accepted.
 */
#include <gtest/gtest.h>

#include "shell/gtk/asset_scheme.hpp"

namespace qf::shell::gtk {
namespace {

TEST(AssetScheme, PathToKey) {
    struct Case {
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"/index.html", "/index.html"},
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/main.js?v=1", "/main.js"},
        {"/styles.css#x", "/styles.css"},
        {"/a%20b.css", "/a b.css"},
        {"/bad%2", ""},
        {"/bad%zz", ""},
        {"/nul%00", ""},
        {"relative.js", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(asset_key_for_path(c.path), c.key) << c.path;
}

TEST(AssetScheme, AppOrigin) {
    EXPECT_TRUE(is_app_uri("quillforge://app/index.html"));
    EXPECT_FALSE(is_app_uri("quillforge://other/index.html"));
    // A host that only begins with the app host must be rejected.
    EXPECT_FALSE(is_app_uri("quillforge://app.evil/index.html"));
    EXPECT_FALSE(is_app_uri("https://app/index.html"));
    EXPECT_FALSE(is_app_uri(""));
}

}  // namespace
}  // namespace qf::shell::gtk
