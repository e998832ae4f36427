#pragma once
// A map from an unsigned 32-bit id to a text, written as an object keyed by the decimal id.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "json/writer.hpp"

namespace qf {

using IdNameMap = std::unordered_map<std::uint32_t, std::string>;

// One member whose value is {"<id>":"<name>",...} in the map's iteration order; {} when empty.
void write_id_name_map(json::Object& object, std::string_view key, const IdNameMap& map);

}  // namespace qf
