/*
 * role_word maps a Role to its word by the enumerator's position, and parse_role normalises free
 * text and looks it up in a fixed alias table. parse_role tells three cases apart: a role, no role
 * at all, and text it does not know.
 */
#include "build_data/role.hpp"

#include <array>
#include <utility>

#include "build_data/provider_error.hpp"
#include "text/unicode.hpp"

namespace qf {

std::string_view role_word(Role role) noexcept {
    static constexpr std::array<std::string_view, 5> words{"top", "jungle", "middle", "bottom",
                                                           "utility"};
    // The array order must follow Role's enumerators; build_file.cpp reads the same five words in
    // the same order.
    return words[static_cast<std::size_t>(role)];
}

std::expected<std::optional<Role>, ProviderError> parse_role(std::string_view text) {
    const auto trimmed = text::trim(text);
    // Text that is blank after trimming means no role, not an error.
    if (trimmed.empty()) return std::nullopt;
    const auto word = text::ascii_lowercase(trimmed);

    // A linear scan of exact matches: "none" and "unselected" succeed with an empty role, the same
    // as blank text.
    static constexpr std::pair<std::string_view, std::optional<Role>> table[] = {
        {"none", std::nullopt},      {"unselected", std::nullopt}, {"t", Role::top},
        {"top", Role::top},          {"toplane", Role::top},       {"j", Role::jungle},
        {"jg", Role::jungle},        {"jgl", Role::jungle},        {"jungle", Role::jungle},
        {"m", Role::middle},         {"mid", Role::middle},        {"middle", Role::middle},
        {"midlane", Role::middle},   {"bot", Role::bottom},        {"adc", Role::bottom},
        {"carry", Role::bottom},     {"bottom", Role::bottom},     {"botlane", Role::bottom},
        {"duo_carry", Role::bottom}, {"sup", Role::utility},       {"supp", Role::utility},
        {"support", Role::utility},  {"utility", Role::utility},   {"duo_support", Role::utility},
    };
    for (const auto& [name, role] : table)
        if (word == name) return role;
    // The error keeps the caller's text untrimmed and in its original case, so " Midd " is
    // reported with its spaces.
    return std::unexpected(ProviderError::unknown_role(std::string(text)));
}

}  // namespace qf
