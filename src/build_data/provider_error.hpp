#pragma once
// The one error type of every build lookup and of the provider configuration.

#include <cstdint>
#include <string>
#include <string_view>

namespace qf {

enum class ProviderErrorKind : std::uint8_t {
    UnknownRole,
    InvalidChampionKey,
    Transport,
    Protocol,
    Upstream,
    Mapping,  // kept for its message, though no provider makes it today
    Io,
    MalformedFile,
    Config,
};

struct ProviderError {
    ProviderErrorKind kind = ProviderErrorKind::Config;
    // The fields a kind uses, in its order:
    //   UnknownRole, InvalidChampionKey, Config: text
    //   Transport, Protocol, Upstream: provider, detail
    //   Mapping: provider, text (the champion), role, detail
    //   Io, MalformedFile: text (the path), detail
    std::string_view provider = {};  // a name fixed in the program ("OP.GG")
    std::string_view role = {};
    std::string text = {};
    std::string detail = {};

    static ProviderError unknown_role(std::string text);
    static ProviderError invalid_champion_key(std::string key);
    static ProviderError transport(std::string_view provider, std::string detail);
    static ProviderError protocol(std::string_view provider, std::string detail);
    static ProviderError upstream(std::string_view provider, std::string detail);
    static ProviderError mapping(std::string_view provider, std::string champion,
                                 std::string_view role, std::string detail);
    static ProviderError io(std::string path, std::string detail);
    static ProviderError malformed_file(std::string path, std::string detail);
    static ProviderError config(std::string text);

    friend bool operator==(const ProviderError&, const ProviderError&) = default;
};

// The message shown for the error everywhere: page replies, events and log lines.
std::string describe_provider_error(const ProviderError& error);

// The kind name with its fields quoted: `Io { path: "…", detail: "…" }`, `Config("…")`.
std::string diagnostic_form(const ProviderError& error);

}  // namespace qf
