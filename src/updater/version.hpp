#pragma once
// Semantic versions (semver.org 2.0.0): parsing and precedence, for comparing the offered
// version with the running one.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::updater {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers after "-"
    // Build metadata ("+…") is accepted and takes no part in precedence.
};

// MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD] exactly; no leading "v", no blanks, no leading zeros
// in numbers.
std::optional<Version> parse_version(std::string_view text);

// Precedence: numbers first, then a version with a pre-release ranks below the same one
// without; pre-release identifiers compare numerically when both are numbers, numbers rank
// below words, and a longer list ranks above its own prefix.
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace qf::updater
