/*
 * Parses the lockfile's single line into a Lockfile and answers whether its protocol selects plain
 * HTTP. parse_lockfile splits on colons, checks the pid and port with parse_decimal and requires a
 * non-empty password; the leading name field is read past and never kept, and the protocol is kept
 * as written.
 */
#include "lcu/lockfile.hpp"

#include <limits>
#include <vector>

#include <fmt/format.h>

#include "text/unicode.hpp"

namespace qf::lcu {

namespace {

// An optional "+" and one or more ASCII digits whose value fits `Max`; else why not.
template <class T>
std::expected<T, std::string_view> parse_decimal(std::string_view text) {
    if (text.empty()) return std::unexpected("cannot parse integer from empty string");
    std::string_view digits = text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty()) return std::unexpected("invalid digit found in string");
    }
    // Accumulation stops once the value exceeds T's maximum, so the 64-bit total cannot wrap for
    // the 16- and 32-bit targets here, yet the scan goes on so a later non-digit still reports an
    // invalid digit: for uint16, "65536" overflows at its fifth digit while "70000x" and "-5" are
    // invalid digits.
    std::uint64_t value = 0;
    bool overflow = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
        if (!overflow) {
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            overflow = value > std::numeric_limits<T>::max();
        }
    }
    if (overflow) return std::unexpected("number too large to fit in target type");
    return static_cast<T>(value);
}

}  // namespace

std::expected<Lockfile, std::string> parse_lockfile(std::string_view text) {
    const std::string_view trimmed = text::trim(text);
    std::vector<std::string_view> pieces;
    // Every colon splits, empty fields included, so "a:1:2:pw:https:" yields 6 pieces and a
    // password containing a colon fails the count check below.
    for (std::size_t start = 0;;) {
        const std::size_t colon = trimmed.find(':', start);
        if (colon == std::string_view::npos) {
            pieces.push_back(trimmed.substr(start));
            break;
        }
        pieces.push_back(trimmed.substr(start, colon - start));
        start = colon + 1;
    }
    if (pieces.size() != 5) {
        return std::unexpected(
            fmt::format("expected 5 colon-separated fields, found {}", pieces.size()));
    }
    auto pid = parse_decimal<std::uint32_t>(pieces[1]);
    if (!pid) return std::unexpected(fmt::format("PID {}: {}", pieces[1], pid.error()));
    auto port = parse_decimal<std::uint16_t>(pieces[2]);
    if (!port) return std::unexpected(fmt::format("port {}: {}", pieces[2], port.error()));
    if (pieces[3].empty()) return std::unexpected(std::string("the password field is empty"));
    return Lockfile{.pid = *pid,
                    .port = *port,
                    .password = std::string(pieces[3]),
                    .protocol = std::string(pieces[4])};
}

bool is_plain_protocol(std::string_view protocol) noexcept {
    return text::ascii_iequals(protocol, "http");
}

}  // namespace qf::lcu
