// data_dragon through the program's start-up hook and dispatcher (quillforge-harness).
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "fake_origin.hpp"
#include "harness_session.hpp"

namespace qf::ddragon::test {
namespace {

namespace fs = std::filesystem;

TEST(Harness, DataDragonLoadsOnFirstCallOnly) {
    const auto root = fs::temp_directory_path() / ("qf-ddragon-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "config");
    FakeOrigin origin;
    {
        HarnessSession harness({"--ddragon-url", origin.url()},
                               {{"HOME", root.string()},
                                {"XDG_CONFIG_HOME", (root / "config").string()},
                                {"ProgramData", (root / "programdata").string()},
                                {"WINEPREFIX", (root / "wine").string()},
                                {"QUILLFORGE_LOCKFILE", (root / "no-lockfile").string()}},
                               root.string());
        // Start-up has run once a command answers; it fetched nothing.
        ASSERT_TRUE(harness.call(1, "source_label")) << harness.errors();
        EXPECT_EQ(origin.requests(), 0U);

        const auto first = harness.call(2, "data_dragon");
        ASSERT_TRUE(first) << harness.errors();
        const auto reply = boost::json::parse(*first);
        ASSERT_TRUE(reply.as_object().contains("ok")) << *first;
        const auto& catalog = reply.at("ok");
        EXPECT_EQ(catalog.at("version"), "15.22.1");
        EXPECT_EQ(catalog.at("champions").as_array().size(), 171U);
        EXPECT_EQ(catalog.at("perks").as_object().size(), 75U);
        EXPECT_EQ(origin.requests(), 4U);

        const auto second = harness.call(3, "data_dragon");
        ASSERT_TRUE(second) << harness.errors();
        EXPECT_EQ(boost::json::parse(*second).at("ok"), catalog);
        EXPECT_EQ(origin.requests(), 4U);
        EXPECT_EQ(harness.finish(), 0) << harness.errors();
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace qf::ddragon::test
