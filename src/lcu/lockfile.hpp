#pragma once
// The League client's lockfile: "name:pid:port:password:protocol", one line of UTF-8.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qf::lcu {

// Holds the API password: never log, show or store it.
struct Lockfile {
    std::uint32_t pid = 0;
    std::uint16_t port = 0;
    std::string password;  // never empty
    std::string protocol;  // "http" in any case selects plain HTTP and WebSocket

    friend bool operator==(const Lockfile&, const Lockfile&) = default;
};

// The lockfile of `text`, or the detail text of why it is not one ("expected 5 colon-separated
// fields, found 6", "port 65536: number too large to fit in target type", ...).
std::expected<Lockfile, std::string> parse_lockfile(std::string_view text);

// True when the protocol field selects plain HTTP (exactly "http", any letter case).
bool is_plain_protocol(std::string_view protocol) noexcept;

}  // namespace qf::lcu
