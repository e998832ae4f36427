// data_dragon through the program's start-up hook and dispatcher (quillforge-harness).
#include <filesystem>

#include <gtest/gtest.h>
#include <boost/json/serialize.hpp>

#include "fake_origin.hpp"
#include "harness_env.hpp"
#include "harness_session.hpp"
#include "test_pki.hpp"

namespace qf::ddragon::test {
namespace {

// The first data_dragon call loads the catalogue and the second answers from memory, so the
// origin's request count rises once and then holds.
TEST(Harness, DataDragonLoadsOnFirstCallOnly) {
    const net::test::TempDir dir;
    const auto& root = dir.path();
    std::filesystem::create_directories(root / "config");
    FakeOrigin origin;
    qf::test::HarnessSession harness(qf::test::harness_env(root), {"--ddragon-url", origin.url()},
                                     root);
    // Start-up has run once a command answers; it fetched nothing.
    ASSERT_TRUE(harness.call(1, "source_label")) << harness.err();
    // Zero requests after an answered command shows that start-up leaves all fetching to the first
    // data_dragon call.
    EXPECT_EQ(origin.requests(), 0U);

    const auto first = harness.call(2, "data_dragon");
    ASSERT_TRUE(first) << harness.err();
    ASSERT_TRUE(first->contains("ok")) << *first;
    const auto& catalog = first->at("ok");
    EXPECT_EQ(catalog.at("version"), "15.22.1");
    EXPECT_EQ(catalog.at("champions").as_array().size(), 171U);
    EXPECT_EQ(catalog.at("perks").as_object().size(), 75U);
    // Four requests are the version list plus the champion, summoner and runesReforged documents,
    // the same four the load tests count.
    EXPECT_EQ(origin.requests(), 4U);

    const auto second = harness.call(3, "data_dragon");
    ASSERT_TRUE(second) << harness.err();
    EXPECT_EQ(second->at("ok"), catalog);
    // An unchanged count proves the second answer came from the kept catalogue rather than from a
    // second load.
    EXPECT_EQ(origin.requests(), 4U);
    EXPECT_EQ(harness.finish(), 0) << harness.err();
}

}  // namespace
}  // namespace qf::ddragon::test
