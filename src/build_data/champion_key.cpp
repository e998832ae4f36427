/*
 * Checks a champion key and returns it unchanged, or an invalid-key error that holds a copy of the
 * rejected text.
 */
#include "build_data/champion_key.hpp"

#include <algorithm>
#include <string>

namespace qf {

std::expected<std::string_view, ProviderError> check_champion_key(std::string_view key) {
    const auto alnum = [](char c) {
        // The test uses plain ASCII ranges and ignores the locale, so any non-ASCII byte is
        // rejected; the size limit counts bytes.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    if (key.empty() || key.size() > 32 || !std::ranges::all_of(key, alnum))
        return std::unexpected(ProviderError::invalid_champion_key(std::string(key)));
    return key;
}

}  // namespace qf
