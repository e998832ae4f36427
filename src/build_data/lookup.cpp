/*
 * Resolves the role for a lookup, then fetches the build. Errors from parsing, inference or
 * fetching are passed through unchanged. The result records whether the role came from the
 * provider rather than from the caller.
 */
#include "build_data/lookup.hpp"

#include "text/unicode.hpp"

namespace qf {

boost::asio::awaitable<std::expected<BuildLookup, ProviderError>> lookup_build(
    const BuildProvider& provider, std::optional<std::uint32_t> champion_id,
    std::string_view champion_key, std::string_view role_text,
    std::optional<std::string_view> opponent) {
    auto parsed = parse_role(role_text);
    // Text that cannot be parsed fails here; a parse that yields no role goes on to inference
    // instead.
    if (!parsed) co_return std::unexpected(std::move(parsed.error()));

    auto role = *parsed;
    const bool inferred = !role;
    if (!role) {
        const std::string key(champion_key);
        auto named = co_await provider.infer_role(key);
        if (!named) co_return std::unexpected(std::move(named.error()));
        // The provider answered but named no role, so the error carries the caller's original role
        // text.
        if (!*named) co_return std::unexpected(ProviderError::unknown_role(std::string(role_text)));
        role = *named;
    }

    BuildRequest request{
        .champion_key = std::string(champion_key),
        .champion_name = std::nullopt,
        .opponent = std::nullopt,
        .champion_id = champion_id,
        .role = *role,
    };
    // A blank or whitespace-only opponent is dropped, so the request carries no opponent at all.
    if (opponent && !text::is_blank(*opponent)) request.opponent = std::string(*opponent);

    auto result = co_await provider.fetch(request);
    if (!result) co_return std::unexpected(std::move(result.error()));
    co_return BuildLookup{std::move(*result), inferred};
}

}  // namespace qf
