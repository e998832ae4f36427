/*
 * Writes MiB or KiB only when the count divides exactly, otherwise bytes: 2097152 gives "2 MiB",
 * 1536 gives "1536 bytes".
 */
#include "text/byte_size.hpp"

namespace qf::text {

std::string format_size(std::uint64_t bytes) {
    constexpr std::uint64_t kib = 1024;
    constexpr std::uint64_t mib = kib * kib;
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    if (bytes >= kib && bytes % kib == 0) return std::to_string(bytes / kib) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace qf::text
