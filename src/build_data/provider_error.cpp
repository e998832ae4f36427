/*
 * Builds ProviderError values and renders them as text. Each factory sets the kind and only the
 * fields that kind uses; text holds the role text, champion key, champion, path or config message
 * depending on the kind. describe_provider_error gives a sentence for people. diagnostic_form
 * gives a structured form with every field passed through json::quoted.
 */
#include "build_data/provider_error.hpp"

#include <array>

#include <fmt/format.h>

#include "json/quoted.hpp"

namespace qf {

ProviderError ProviderError::unknown_role(std::string text) {
    return {.kind = ProviderErrorKind::UnknownRole, .text = std::move(text)};
}
ProviderError ProviderError::invalid_champion_key(std::string key) {
    return {.kind = ProviderErrorKind::InvalidChampionKey, .text = std::move(key)};
}
// provider is stored as a string_view, so the caller's text must outlive the error.
ProviderError ProviderError::transport(std::string_view provider, std::string detail) {
    return {
        .kind = ProviderErrorKind::Transport, .provider = provider, .detail = std::move(detail)};
}
ProviderError ProviderError::protocol(std::string_view provider, std::string detail) {
    return {.kind = ProviderErrorKind::Protocol, .provider = provider, .detail = std::move(detail)};
}
ProviderError ProviderError::upstream(std::string_view provider, std::string detail) {
    return {.kind = ProviderErrorKind::Upstream, .provider = provider, .detail = std::move(detail)};
}
// The champion goes into text and the role into role, and describe_provider_error prints them as
// "champion role".
ProviderError ProviderError::mapping(std::string_view provider, std::string champion,
                                     std::string_view role, std::string detail) {
    return {.kind = ProviderErrorKind::Mapping,
            .provider = provider,
            .role = role,
            .text = std::move(champion),
            .detail = std::move(detail)};
}
ProviderError ProviderError::io(std::string path, std::string detail) {
    return {.kind = ProviderErrorKind::Io, .text = std::move(path), .detail = std::move(detail)};
}
ProviderError ProviderError::malformed_file(std::string path, std::string detail) {
    return {.kind = ProviderErrorKind::MalformedFile,
            .text = std::move(path),
            .detail = std::move(detail)};
}
ProviderError ProviderError::config(std::string text) {
    return {.kind = ProviderErrorKind::Config, .text = std::move(text)};
}

std::string describe_provider_error(const ProviderError& e) {
    using enum ProviderErrorKind;
    switch (e.kind) {
        case UnknownRole:
            return "unknown role: " + json::quoted(e.text);
        case InvalidChampionKey:
            return "invalid champion key: " + json::quoted(e.text);
        case Transport:
            return fmt::format("{} is not reachable: {}", e.provider, e.detail);
        case Protocol:
            return fmt::format("{} returned an unexpected response: {}", e.provider, e.detail);
        case Upstream:
            return fmt::format("{} reported an error: {}", e.provider, e.detail);
        case Mapping:
            return fmt::format("could not read a build for {} {} out of the {} response: {}",
                               e.text, e.role, e.provider, e.detail);
        case Io:
            return fmt::format("could not read {}: {}", e.text, e.detail);
        case MalformedFile:
            return fmt::format("{} is not valid build data: {}", e.text, e.detail);
        case Config:
            return "provider configuration is invalid: " + e.text;
    }
    // Reached only when kind holds a value outside the enumerators.
    return {};
}

std::string diagnostic_form(const ProviderError& e) {
    using enum ProviderErrorKind;
    // Indexed by the enum's numeric value, so this order must follow ProviderErrorKind.
    static constexpr std::array<std::string_view, 9> names{
        "UnknownRole", "InvalidChampionKey", "Transport", "Protocol", "Upstream", "Mapping",
        "Io",          "MalformedFile",      "Config"};
    const auto name = names[static_cast<std::size_t>(e.kind)];
    const auto q = [](std::string_view s) { return json::quoted(s); };
    switch (e.kind) {
        case UnknownRole:
        case InvalidChampionKey:
        case Config:
            return fmt::format("{}({})", name, q(e.text));
        case Transport:
        case Protocol:
        case Upstream:
            // Doubled braces are fmt's escape for literal braces. A Transport error thus prints as
            // Transport { provider: …, detail: … }, each value quoted.
            return fmt::format("{} {{ provider: {}, detail: {} }}", name, q(e.provider),
                               q(e.detail));
        case Mapping:
            return fmt::format("{} {{ provider: {}, champion: {}, role: {}, detail: {} }}", name,
                               q(e.provider), q(e.text), q(e.role), q(e.detail));
        case Io:
        case MalformedFile:
            return fmt::format("{} {{ path: {}, detail: {} }}", name, q(e.text), q(e.detail));
    }
    return {};
}

}  // namespace qf
