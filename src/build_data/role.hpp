#pragma once
// The lane role and the one parser that turns texts into roles.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace qf {

struct ProviderError;

enum class Role : std::uint8_t { top, jungle, middle, bottom, utility };

inline constexpr Role all_roles[] = {Role::top, Role::jungle, Role::middle, Role::bottom,
                                     Role::utility};

// "top", "jungle", "middle", "bottom", "utility".
std::string_view role_word(Role role) noexcept;

// Trims Unicode white space, lower-cases ASCII and reads the role table ("mid", "adc",
// "support", ...). Blank, "none" and "unselected" give no role; any other text an
// `UnknownRole` error carrying the text exactly as given.
std::expected<std::optional<Role>, ProviderError> parse_role(std::string_view text);

}  // namespace qf
