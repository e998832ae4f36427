/*
 * Checks env_var, which gives absent for unset variables and for values that are not valid UTF-8,
 * and env_var_os, which returns the raw bytes. It also checks how the config folder is chosen from
 * XDG_CONFIG_HOME, then HOME, then the password database, and that the resource folder is the one
 * holding the running executable.
 */
#include "platform/env.hpp"

#include <gtest/gtest.h>

#include "platform/folders.hpp"
#include "scratch.hpp"

namespace {

using namespace qf::platform;
using qf::test::ScopedEnv;

TEST(EnvVar, ReadsUnicodeValuesOnly) {
    ScopedEnv env;
    // Passing nullopt unsets the variable. The other values cover an empty value, text with spaces
    // and a multibyte dash, and invalid bytes.
    env.set("QF_TEST_UNSET", std::nullopt)
        .set("QF_TEST_EMPTY", "")
        .set("QF_TEST_TEXT", " C:\\Riot Games\\lockfile \xE2\x80\x94 ")
        .set("QF_TEST_BYTES", "/home/\xff\xfe");
    EXPECT_EQ(env_var("QF_TEST_UNSET"), std::nullopt);
    EXPECT_EQ(env_var("QF_TEST_EMPTY"), "");
    EXPECT_EQ(env_var("QF_TEST_TEXT"), " C:\\Riot Games\\lockfile \xE2\x80\x94 ");  // untouched
    EXPECT_EQ(env_var("QF_TEST_BYTES"), std::nullopt);  // not Unicode: as if unset
    EXPECT_EQ(env_var_os("QF_TEST_BYTES"), "/home/\xff\xfe");
    EXPECT_EQ(env_var_os("QF_TEST_UNSET"), std::nullopt);
    // An empty name, or a name containing "=", reads as unset instead of failing.
    EXPECT_EQ(env_var(""), std::nullopt);
    EXPECT_EQ(env_var("QF=TEST"), std::nullopt);
}

TEST(Folders, ConfigFolderFollowsXdgThenHome) {
    ScopedEnv env;
    env.set("HOME", "/home/player").set("XDG_CONFIG_HOME", "/srv/config");
    // An absolute XDG_CONFIG_HOME is used directly, with the app folder appended.
    EXPECT_EQ(config_dir(), std::filesystem::path("/srv/config/com.quillforge.desktop"));
    env.set("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
    // A relative, empty or unset XDG_CONFIG_HOME falls back to HOME plus ".config".
    EXPECT_EQ(config_dir(), std::filesystem::path("/home/player/.config/com.quillforge.desktop"));
    env.set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(config_dir(), std::filesystem::path("/home/player/.config/com.quillforge.desktop"));
    env.set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(config_dir(), std::filesystem::path("/home/player/.config/com.quillforge.desktop"));
    env.set("HOME", std::nullopt);  // falls back to the password database
    // Even with HOME unset a folder is found, and it is absolute with the same final component.
    auto from_passwd = config_dir();
    ASSERT_TRUE(from_passwd);
    EXPECT_TRUE(from_passwd->is_absolute());
    EXPECT_EQ(from_passwd->filename(), "com.quillforge.desktop");
}

TEST(Folders, ResourceFolderHoldsTheExecutable) {
    // platform_tests is the name of this test binary, so the resource folder must be the
    // executable's own folder.
    auto dir = resource_dir();
    ASSERT_TRUE(dir);
    EXPECT_TRUE(std::filesystem::exists(*dir / "platform_tests"));
    auto exe = executable_path();
    ASSERT_TRUE(exe);
    EXPECT_EQ(exe->parent_path(), *dir);
}

}  // namespace
