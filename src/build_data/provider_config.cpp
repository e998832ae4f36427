/*
 * Reads the "providers.json" text into a ProviderConfig. A json::Reader is driven by read_record,
 * which hands each recognised key's index in a names table to a lambda that reads that field. The
 * same position scheme ties ProviderKind to kind_words, so provider_kind_word and the "provider"
 * field both depend on that order. The file also clamps the OP.GG timeout and applies the
 * QUILLFORGE_PROVIDER override on top of an already-read configuration.
 */
#include "build_data/provider_config.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "json/quoted.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace qf {

namespace {

using json::read_record;
using json::ReadResult;
using json::store;

// The order must match ProviderKind's enumerators: both the lookup by cast and the cast back from
// read_variant's index rely on it.
constexpr std::array<std::string_view, 2> kind_words{"opgg", "riot"};

// Paths are read as strings; the name is what the messages say was expected.
constexpr std::string_view path_string = "path string";

ReadResult<void> read_text(json::Reader& r, std::string& out) {
    return store(r.read_string(), out);
}

// A string, or null for absent.
template <class Out>
ReadResult<void> read_nullable_text(json::Reader& r, std::optional<Out>& out,
                                    std::string_view expected = json::expecting::string) {
    // A null is consumed and clears the field; anything else must then be a string.
    auto null = r.take_null();
    if (!null) return std::unexpected(std::move(null.error()));
    if (*null) {
        out.reset();
        return {};
    }
    return store(r.read_string(expected), out);
}

ReadResult<void> read_opgg(json::Reader& r, OpggConfig& c) {
    // The case numbers below are positions in this array, so the two must change together. The
    // default case is index 6, "label".
    static constexpr std::array<std::string_view, 7> names{
        "endpoint", "tool", "matchupTool", "gameMode", "tier", "timeoutSecs", "label"};
    return read_record(r, "struct OpggConfig", names, [&](std::size_t index) -> ReadResult<void> {
        switch (index) {
            case 0:
                return read_text(r, c.endpoint);
            case 1:
                return read_text(r, c.tool);
            case 2:
                return read_text(r, c.matchup_tool);
            case 3:
                return read_text(r, c.game_mode);
            case 4:
                return read_nullable_text(r, c.tier);
            case 5:
                return store(r.read_u64(), c.timeout_secs);
            default:
                return read_text(r, c.label);
        }
    });
}

ReadResult<void> read_riot(json::Reader& r, RiotConfig& c) {
    static constexpr std::array<std::string_view, 2> names{"dataRoot", "label"};
    return read_record(r, "struct RiotConfig", names, [&](std::size_t index) -> ReadResult<void> {
        // dataRoot is read as a string but reported as a "path string" when it is the wrong type.
        if (index == 0) return store(r.read_string(path_string), c.data_root);
        return read_text(r, c.label);
    });
}

}  // namespace

std::string_view provider_kind_word(ProviderKind kind) noexcept {
    return kind_words[static_cast<std::size_t>(kind)];
}

std::chrono::seconds opgg_request_timeout(const OpggConfig& config) noexcept {
    // A hundred years: far beyond any useful wait, and still far from the clock's range.
    constexpr std::uint64_t longest = 100ULL * 366 * 24 * 60 * 60;
    return std::chrono::seconds(
        static_cast<std::int64_t>(std::clamp<std::uint64_t>(config.timeout_secs, 1, longest)));
}

OpggConfig default_opgg_config() { return OpggConfig{}; }

std::expected<ProviderConfig, json::ReadError> read_provider_config(std::string_view text) {
    static constexpr std::array<std::string_view, 4> names{"provider", "opgg", "riot", "lockfile"};
    json::Reader r(text);
    ProviderConfig config;
    auto read =
        read_record(r, "struct ProviderConfig", names, [&](std::size_t index) -> ReadResult<void> {
            switch (index) {
                case 0: {
                    // read_variant returns the matched word's index in kind_words, which is cast
                    // straight to the enum.
                    auto kind = r.read_variant(kind_words);
                    if (!kind) return std::unexpected(std::move(kind.error()));
                    config.provider = static_cast<ProviderKind>(*kind);
                    return {};
                }
                case 1:
                    return read_opgg(r, config.opgg);
                case 2:
                    return read_riot(r, config.riot);
                default:
                    return read_nullable_text(r, config.lockfile, path_string);
            }
        });
    if (!read) return std::unexpected(std::move(read.error()));
    // Even after a complete record, a failure from finish fails the whole read.
    if (auto end = r.finish(); !end) return std::unexpected(std::move(end.error()));
    return config;
}

std::expected<ProviderConfig, ProviderError> apply_provider_override(
    ProviderConfig config, std::optional<std::string_view> value) {
    // An absent or non-UTF-8 value leaves the configuration unchanged rather than failing.
    if (!value || !text::is_valid_utf8(*value)) return config;
    const auto trimmed = text::trim(*value);
    if (trimmed.empty()) return config;
    const auto word = text::ascii_lowercase(trimmed);

    if (word == "opgg" || word == "op.gg" || word == "op_gg") {
        config.provider = ProviderKind::opgg;
        return config;
    }
    if (word == "riot" || word == "local" || word == "crawl") {
        config.provider = ProviderKind::riot;
        return config;
    }
    // The message lists only the canonical words from kind_words, not the accepted aliases.
    return std::unexpected(
        ProviderError::config(fmt::format("unknown provider {}; expected one of: {}",
                                          json::quoted(word), fmt::join(kind_words, ", "))));
}

}  // namespace qf
