// The candidate list: its pure steps on Windows-form paths.
#include <algorithm>
#include <unordered_set>

#include "lcu/lockfile_search.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace qf::lcu {

namespace {

// Matched against the start of each trimmed line, case-sensitively; the value is whatever follows
// the colon on that line.
constexpr std::string_view install_path_key = "product_install_full_path:";

// Tried last, after every record-derived candidate; when one equals an earlier install folder's
// lockfile, the final dedup_paths pass keeps the earlier one.
constexpr std::string_view fixed_candidates[] = {
    "C:\\Riot Games\\League of Legends\\lockfile",
    "D:\\Riot Games\\League of Legends\\lockfile",
    "E:\\Riot Games\\League of Legends\\lockfile",
    "F:\\Riot Games\\League of Legends\\lockfile",
};

bool is_quote(char c) { return c == '\'' || c == '"'; }

}  // namespace

// An empty folder gets no separator, so "" with "lockfile" gives "lockfile", and "C:\Games/" with
// "lockfile" gives "C:\Games/lockfile".
std::string join_windows_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') joined += '\\';
    joined += name;
    return joined;
}

std::vector<std::string> league_install_dirs(std::span<const std::string> member_names) {
    std::vector<std::string> dirs;
    for (const auto& name : member_names) {
        // Only the comparison copy is lower-cased, so a folder with the search text in capitals
        // still matches but is kept in its own spelling.
        if (text::ascii_lowercase(name).find("league of legends") != std::string::npos) {
            dirs.push_back(name);
        }
    }
    return dirs;
}

std::optional<std::string> read_install_path(std::string_view text) {
    while (true) {
        const std::size_t end = text.find('\n');
        // When no newline remains, end is npos, so substr takes the whole remainder and the last
        // line is still checked.
        const std::string_view line = text::trim(text.substr(0, end));
        if (line.starts_with(install_path_key)) {
            std::string_view value = text::trim(line.substr(install_path_key.size()));
            while (!value.empty() && is_quote(value.front())) value.remove_prefix(1);
            while (!value.empty() && is_quote(value.back())) value.remove_suffix(1);
            // A value made only of quotes or blanks gives none, and the search ends at this first
            // matching line even then instead of looking for a later one.
            if (value.empty()) return std::nullopt;
            return std::string(value);
        }
        if (end == std::string_view::npos) return std::nullopt;
        text.remove_prefix(end + 1);
    }
}

std::string normalize_path_key(std::string_view path) {
    // Decoding first makes ill-formed bytes compare as their replacement text before the separator
    // and case rules apply.
    std::string key = text::decode_lossy(path);
    std::replace(key.begin(), key.end(), '/', '\\');
    while (!key.empty() && key.back() == '\\') key.pop_back();
    return text::ascii_lowercase(key);
}

std::vector<std::string> dedup_paths(std::vector<std::string> paths) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> kept;
    kept.reserve(paths.size());
    for (auto& path : paths) {
        // Only the first spelling of each key survives: ["C:\A\", "c:/a"] keeps "C:\A\" alone.
        if (seen.insert(normalize_path_key(path)).second) kept.push_back(std::move(path));
    }
    return kept;
}

std::vector<std::string> build_lockfile_candidates(const CandidateSources& sources) {
    std::vector<std::string> candidates;
    if (sources.env_lockfile) {
        // The environment value is trimmed here, and a blank one adds no candidate; the configured
        // path is added untrimmed.
        const std::string_view value = text::trim(*sources.env_lockfile);
        if (!value.empty()) candidates.emplace_back(value);
    }
    if (sources.configured) candidates.push_back(*sources.configured);
    for (const auto& dir : dedup_paths(sources.install_dirs)) {
        // Each install folder becomes folder plus "\lockfile".
        candidates.push_back(join_windows_path(dir, "lockfile"));
    }
    for (auto fixed : fixed_candidates) candidates.emplace_back(fixed);
    return dedup_paths(std::move(candidates));
}

std::string display_path(const std::filesystem::path& path) {
    return text::decode_lossy(path.native());
}

}  // namespace qf::lcu
