// The provider factory: which provider comes out of a configuration, with which settings.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "build_data/factory/factory.hpp"
#include "build_data/opgg/opgg_provider.hpp"
#include "build_data/riot/riot_provider.hpp"
#include "support.hpp"

namespace qf {
namespace {

using opgg::testing::FakeServer;
using opgg::testing::TestRuntime;

class FactoryTest : public ::testing::Test {
protected:
    ProviderExecutors executors() { return {rt_.executor(), rt_.executor()}; }
    std::expected<ProviderHandle, ProviderError> make(ProviderKind kind,
                                                      const ProviderConfig& config) {
        return make_provider(kind, config, executors());
    }
    TestRuntime rt_;
};

const opgg::OpggProvider* as_opgg(const ProviderHandle& handle) {
    return dynamic_cast<const opgg::OpggProvider*>(handle.get());
}

TEST_F(FactoryTest, DefaultConfigurationGivesTheOpggProvider) {
    const auto provider = make(ProviderKind::opgg, ProviderConfig{});
    ASSERT_TRUE(provider) << describe_provider_error(provider.error());
    const auto* opgg = as_opgg(*provider);
    ASSERT_TRUE(opgg);
    EXPECT_EQ((*provider)->provider_label(), "OP.GG");
    EXPECT_EQ(opgg->settings(), default_opgg_config());
    EXPECT_EQ(opgg->mcp().endpoint(), default_opgg_endpoint);
    EXPECT_EQ(opgg->mcp().provider_name(), "OP.GG");
    const auto& options = opgg->mcp().http()->options();
    EXPECT_EQ(options.timeout, std::chrono::seconds(10));
    EXPECT_EQ(options.user_agent, "quillforge/0.1.4");
    EXPECT_EQ(options.body_limit, 16u * 1024 * 1024);
    EXPECT_EQ(options.tls.kind(), net::TlsPolicy::Kind::SystemRoots);
}

TEST_F(FactoryTest, ZeroTimeoutActsAsOneSecond) {
    ProviderConfig config;
    config.opgg.timeout_secs = 0;
    const auto provider = make(ProviderKind::opgg, config);
    ASSERT_TRUE(provider);
    EXPECT_EQ(as_opgg(*provider)->mcp().http()->options().timeout, std::chrono::seconds(1));
}

TEST_F(FactoryTest, BlankEndpointIsAConfigError) {
    for (const char* endpoint : {"", "   ", "\t\n"}) {
        ProviderConfig config;
        config.opgg.endpoint = endpoint;
        const auto provider = make(ProviderKind::opgg, config);
        ASSERT_FALSE(provider);
        EXPECT_EQ(describe_provider_error(provider.error()),
                  "provider configuration is invalid: opgg.endpoint is empty");
    }
    ProviderConfig config;
    config.opgg.endpoint = " https://mcp.example.test/mcp";
    const auto kept = make(ProviderKind::opgg, config);
    ASSERT_TRUE(kept);
    EXPECT_EQ(as_opgg(*kept)->mcp().endpoint(), " https://mcp.example.test/mcp");
}

TEST_F(FactoryTest, RiotKindGivesTheBuildFileProvider) {
    ProviderConfig config;
    config.opgg.endpoint = "";  // not looked at
    const auto provider = make(ProviderKind::riot, config);
    ASSERT_TRUE(provider);
    const auto* riot = dynamic_cast<const RiotProvider*>(provider->get());
    ASSERT_TRUE(riot);
    EXPECT_EQ(riot->data_root(), std::filesystem::path("data/builds"));
    EXPECT_EQ((*provider)->provider_label(), "quillforge");

    config.riot.label = "";
    const auto unlabelled = make(ProviderKind::riot, config);
    ASSERT_TRUE(unlabelled);
    EXPECT_EQ((*unlabelled)->provider_label(), "");
}

TEST_F(FactoryTest, LabelChangesTheSourceButNotTheErrors) {
    FakeServer server(
        [](const FakeServer::Request&) { return FakeServer::Response{.status = 500}; });
    ProviderConfig config;
    config.opgg.endpoint = server.endpoint();
    config.opgg.label = "Mirror";
    const auto provider = make(ProviderKind::opgg, config);
    ASSERT_TRUE(provider);
    EXPECT_EQ((*provider)->provider_label(), "Mirror");
    const BuildRequest request{.champion_key = "Ahri", .role = Role::middle};
    const auto result = rt_.run((*provider)->fetch(request));
    ASSERT_FALSE(result);
    EXPECT_EQ(
        describe_provider_error(result.error()),
        "OP.GG returned an unexpected response: HTTP 500 Internal Server Error with an empty body");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("user-agent"), "quillforge/0.1.4");
}

TEST_F(FactoryTest, BuildingSendsNothing) {
    std::optional<FakeServer> server;
    server.emplace([](const FakeServer::Request&) { return FakeServer::Response{.status = 500}; });
    ProviderConfig config;
    config.opgg.endpoint = server->endpoint();
    ASSERT_TRUE(make(ProviderKind::opgg, config));
    EXPECT_TRUE(server->requests().empty());
}

}  // namespace
}  // namespace qf
