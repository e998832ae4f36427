#pragma once
// The JSON form of build results, and the member writers shared with other status writers.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "build_data/build_result.hpp"
#include "json/writer.hpp"

namespace qf {

void write_build_result(json::Writer& writer, const BuildResult& result);

// Each writes one member into an open object.
void write_tag(json::Object& object, std::string_view key, std::string_view text);
void write_id_list(json::Object& object, std::string_view key, std::span<const std::uint32_t> ids);
void write_optional_count(json::Object& object, std::string_view key,
                          std::optional<std::uint64_t> count);

}  // namespace qf
