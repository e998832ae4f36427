/*
 * Parses semantic version text into Version and orders two Versions. parse_version removes the
 * build metadata after the first '+', then the pre-release after the first '-', and then reads
 * exactly three dot-separated numbers. compare_versions ranks two versions by those numbers and
 * then by their pre-release identifiers. Updater::check uses the two to decide whether an offered
 * version is newer.
 */
#include "updater/version.hpp"

#include <algorithm>
#include <charconv>

namespace qf::updater {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> number(std::string_view s) {
    // "0" is accepted and "01" is not. Values above 18446744073709551615 make from_chars report
    // out of range, and the result is nullopt.
    if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

bool identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-].
std::optional<std::vector<std::string>> identifiers(std::string_view s) {
    std::vector<std::string> out;
    for (;;) {
        const auto dot = s.find('.');
        const auto part = s.substr(0, dot);
        // The empty-part test rejects leading, trailing and doubled dots, so "a..b", ".a" and "a."
        // all fail.
        if (part.empty() || !std::all_of(part.begin(), part.end(), identifier_char))
            return std::nullopt;
        out.emplace_back(part);
        if (dot == std::string_view::npos) return out;
        s.remove_prefix(dot + 1);
    }
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    // Build metadata is split off first because it may itself contain '-'; "1.0.0+x-y" leaves
    // "1.0.0". A second '+' is not an identifier character, so that metadata fails.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        if (!identifiers(text.substr(plus + 1))) return std::nullopt;
        text = text.substr(0, plus);
    }
    Version v;
    // Pre-release identifiers may contain '-', so "1.0.0-rc-1" gives the pre-release ["rc-1"].
    if (const auto minus = text.find('-'); minus != std::string_view::npos) {
        auto pre = identifiers(text.substr(minus + 1));
        if (!pre) return std::nullopt;
        // Numeric identifiers may not have a leading zero; their size is not bounded.
        for (const auto& id : *pre)
            if (is_digits(id) && id.size() > 1 && id.front() == '0') return std::nullopt;
        v.prerelease = std::move(*pre);
        text = text.substr(0, minus);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        auto n = number(text.substr(0, dot));
        if (!n) return std::nullopt;
        *parts[i] = *n;
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    }
    return v;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above the same numbers with a pre-release, so "1.0.0" is greater than
    // "1.0.0-rc.1".
    if (a.prerelease.empty() != b.prerelease.empty())
        return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    const auto n = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& x = a.prerelease[i];
        const auto& y = b.prerelease[i];
        const bool xn = is_digits(x), yn = is_digits(y);
        if (xn && yn) {
            // No leading zeros: the longer number is the larger one.
            if (auto c = x.size() <=> y.size(); c != 0) return c;
            if (auto c = x <=> y; c != 0) return c;
        } else if (xn != yn) {
            return xn ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = x <=> y; c != 0) {
            return c;
        }
    }
    // When all shared identifiers are equal, the longer list ranks higher, so "1.0.0-alpha" is
    // less than "1.0.0-alpha.1".
    return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace qf::updater
