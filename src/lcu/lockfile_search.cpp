// The candidate list as found on this machine, and the search through it.
#include "lcu/lockfile_search.hpp"

#include <system_error>

#include "json/value_reader.hpp"
#include "platform/env.hpp"
#include "platform/file.hpp"
#include "platform/wine.hpp"
#include "text/utf8.hpp"

namespace qf::lcu {

namespace {

// A Metadata entry counts only when its name is valid UTF-8 and starts with this text byte for
// byte.
constexpr std::string_view metadata_prefix = "league_of_legends.";

// The "associated_client" install folders of RiotClientInstalls.json, in ascending byte order.
void add_client_installs(const std::filesystem::path& file, std::vector<std::string>& dirs) {
    // Every failure here (missing file, too large, bad JSON, wrong shape) returns with dirs
    // untouched, so the product settings files still get their turn.
    auto text = platform::read_text_file_bounded(file, install_record_size_cap);
    if (!text) return;
    auto value = json::parse_value(*text);
    if (!value || !value->is_object()) return;
    const auto* clients = value->as_object().if_contains("associated_client");
    if (clients == nullptr || !clients->is_object()) return;
    std::vector<std::string> names;
    // Keys are taken in sorted order, so the folders do not depend on member order in the JSON
    // text.
    for (const auto* member : json::sorted_members(clients->as_object())) {
        names.emplace_back(member->key());
    }
    for (auto& dir : league_install_dirs(names)) dirs.push_back(std::move(dir));
}

// The install folders of the League product settings files, in listing order.
void add_product_settings(const std::filesystem::path& metadata, std::vector<std::string>& dirs) {
    std::error_code ec;
    std::filesystem::directory_iterator it(metadata, ec);
    if (ec) return;
    // An error while advancing ends the listing but keeps the folders already added.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        const std::string name = it->path().filename().native();
        if (!text::is_valid_utf8(name) || !name.starts_with(metadata_prefix)) continue;
        // The settings file lies inside the entry named after it: entry X holds
        // X.product_settings.yaml.
        const auto file = it->path() / (name + ".product_settings.yaml");
        auto text = platform::read_text_file_bounded(file, install_record_size_cap);
        if (!text) continue;
        if (auto dir = read_install_path(*text)) dirs.push_back(std::move(*dir));
    }
}

// Accepts an ASCII letter, a colon and either separator, such as "d:/x", but not "C:" alone or
// "\\server\share".
bool is_drive_rooted(std::string_view path) {
    return path.size() >= 3 &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

}  // namespace

std::vector<std::string> read_install_dirs(const std::filesystem::path& program_data) {
    std::vector<std::string> dirs;
    const auto riot = program_data / "Riot Games";
    // Client-install folders are added before the metadata folders, and that order sets their
    // precedence in the candidate list.
    add_client_installs(riot / "RiotClientInstalls.json", dirs);
    add_product_settings(riot / "Metadata", dirs);
    return dirs;
}

CandidateSources gather_candidate_sources(const std::optional<std::filesystem::path>& configured) {
    CandidateSources sources;
    sources.env_lockfile = platform::env_var("QUILLFORGE_LOCKFILE");
    if (configured) sources.configured = configured->native();
    const auto program_data = platform::program_data_dir();
    // An empty ProgramData path leaves install_dirs empty rather than reading records relative to
    // the working directory.
    if (!program_data.empty()) sources.install_dirs = read_install_dirs(program_data);
    return sources;
}

std::vector<std::string> lockfile_candidates(
    const std::optional<std::filesystem::path>& configured) {
    return build_lockfile_candidates(gather_candidate_sources(configured));
}

std::filesystem::path host_candidate_path(std::string_view candidate) {
    // Paths without a drive root, such as a configured host path, pass through unchanged.
    if (!is_drive_rooted(candidate)) return std::filesystem::path(candidate);
    if (auto mapped = platform::map_windows_path(candidate)) return std::move(*mapped);
    // A drive the prefix does not map: where it would lie, so the search still shows it.
    std::string rest(candidate.substr(3));
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    // ORing with 0x20 lower-cases the ASCII letter already checked, so "E:" and "e:" give the same
    // "e:" entry.
    std::string drive{static_cast<char>(candidate[0] | 0x20), ':'};
    // For example, "E:\Games\lockfile" with no mapping becomes
    // <prefix>/dosdevices/e:/Games/lockfile.
    return platform::wine_prefix() / "dosdevices" / drive / rest;
}

LockfileLookup read_lockfile_candidates(std::span<const std::filesystem::path> candidates) {
    std::optional<LcuError> first_error;
    for (const auto& candidate : candidates) {
        auto text = platform::read_text_file_bounded(candidate, lockfile_size_cap);
        if (!text) {
            // A missing file is no failure; if every candidate is missing, the result is
            // LockfileNotFound.
            if (text.error().is_not_found()) continue;
            // Only the first failure is kept, but later candidates are still tried, so a good
            // lockfile after an unreadable one still wins.
            if (!first_error) {
                first_error =
                    LcuError::lockfile_unreadable(display_path(candidate), text.error().message());
            }
            continue;
        }
        auto lockfile = parse_lockfile(*text);
        // The path returned is the host path that was actually read.
        if (lockfile) return FoundLockfile{std::move(*lockfile), candidate};
        if (!first_error) {
            first_error =
                LcuError::lockfile_malformed(display_path(candidate), std::move(lockfile.error()));
        }
    }
    // A failure outranks not-found: one unreadable candidate among missing ones yields that error.
    if (first_error) return std::move(*first_error);
    return LockfileNotFound{};
}

LockfileLookup find_lockfile(const std::optional<std::filesystem::path>& configured,
                             std::vector<std::filesystem::path>& candidates) {
    // Cleared first so that, after the call, the vector lists only this search's paths, even when
    // the lookup fails.
    candidates.clear();
    // One host path per candidate of the de-duplicated Windows-form list, in its order (two
    // Windows forms may name one host file; both stay listed, as the user configured them).
    for (const auto& candidate : lockfile_candidates(configured))
        candidates.push_back(host_candidate_path(candidate));
    return read_lockfile_candidates(candidates);
}

}  // namespace qf::lcu
