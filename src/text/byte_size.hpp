#pragma once
// A length in bytes written for people, as limits are named in messages.

#include <cstdint>
#include <string>

namespace qf::text {

// In its largest whole binary unit: "16 MiB", "512 KiB", otherwise "1000 bytes".
std::string format_size(std::uint64_t bytes);

}  // namespace qf::text
