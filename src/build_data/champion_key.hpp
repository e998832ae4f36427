#pragma once

#include <expected>
#include <string_view>

#include "build_data/provider_error.hpp"

namespace qf {

// A champion key is 1 to 32 ASCII letters and digits; it is handed back unchanged.
std::expected<std::string_view, ProviderError> check_champion_key(std::string_view key);

}  // namespace qf
