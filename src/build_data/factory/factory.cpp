/*
 * Builds the process's build provider from its kind and configuration. The riot kind is
 * constructed directly over the blocking executor. The opgg kind first gets its own HTTP client on
 * the io executor, which is then moved into the OP.GG provider. Failures come back as
 * ProviderError values inside the expected result.
 */
#include "build_data/factory/factory.hpp"

#include <memory>
#include <string>

#include "build_data/opgg/mcp_client.hpp"
#include "build_data/opgg/opgg_provider.hpp"
#include "build_data/riot/riot_provider.hpp"
#include "net/http_client.hpp"
#include "text/unicode.hpp"

namespace qf {

std::expected<ProviderHandle, ProviderError> make_provider(ProviderKind kind,
                                                           const ProviderConfig& config,
                                                           const ProviderExecutors& executors,
                                                           net::NameLookup name_lookup) {
    // Only riot is tested here; every other kind falls through to the OP.GG path.
    if (kind == ProviderKind::riot)
        return std::make_shared<const RiotProvider>(config.riot.data_root, config.riot.label,
                                                    executors.blocking);

    const OpggConfig& opgg = config.opgg;
    // The endpoint is checked before any client is built, so a blank endpoint never creates a
    // client.
    if (text::is_blank(opgg.endpoint))
        return std::unexpected(ProviderError::config("opgg.endpoint is empty"));

    net::HttpClientOptions options;
    options.tls = net::TlsPolicy::system_roots();
    options.timeout = opgg_request_timeout(opgg);
    options.user_agent = std::string(net::quillforge_user_agent);
    options.body_limit = net::default_body_limit;  // 16 MiB
    options.name_lookup = std::move(name_lookup);
    auto http = net::HttpClient::create(executors.io, std::move(options));
    // The client's own error is wrapped as a transport error under the OP.GG provider's name.
    if (!http) return std::unexpected(opgg::transport_error(opgg::provider_name, http.error()));

    return std::make_shared<const opgg::OpggProvider>(opgg, std::move(*http));
}

}  // namespace qf
