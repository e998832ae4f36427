#pragma once
// Finding the League client's lockfile.
//
// The candidates are first listed in Windows form, the way the client's own records and the
// default install folders name them (joined and de-duplicated by Windows rules), then mapped to
// the paths of this machine: drive paths through the Wine prefix, anything else unchanged.
// In order: QUILLFORGE_LOCKFILE, the configured path, the install folders named by the
// publisher's records under ProgramData, then C: to F: "\Riot Games\League of Legends\lockfile".

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lcu/error.hpp"
#include "lcu/lockfile.hpp"

namespace qf::lcu {

// Read caps: a FIFO, a device or a huge file must neither hang nor exhaust the watcher.
inline constexpr std::size_t lockfile_size_cap = 64 * 1024;
inline constexpr std::size_t install_record_size_cap = 1024 * 1024;

// ---- Pure steps, on Windows-form paths ----

// `name` appended to `folder` after a "\" unless the folder already ends with "\" or "/".
std::string join_windows_path(std::string_view folder, std::string_view name);

// The "associated_client" member names whose lower-cased text contains "league of legends",
// in the order given, spelled as given.
std::vector<std::string> league_install_dirs(std::span<const std::string> member_names);

// The install folder named by the first "product_install_full_path:" line of a product
// settings file, without surrounding blanks and quotation marks; none when that value is empty.
std::optional<std::string> read_install_path(std::string_view text);

// Comparison text of a path: display text, "/" as "\", trailing "\" removed, A-Z lower-cased.
std::string normalize_path_key(std::string_view path);

// The paths without later duplicates under `normalize_path_key`, order kept.
std::vector<std::string> dedup_paths(std::vector<std::string> paths);

struct CandidateSources {
    // QUILLFORGE_LOCKFILE when set and valid UTF-8 (untrimmed).
    std::optional<std::string> env_lockfile;
    // The configured lockfile path, as configured.
    std::optional<std::string> configured;
    // Install folders from the records, in record order (RiotClientInstalls.json first).
    std::vector<std::string> install_dirs;
};

// The Windows-form candidate list of the given sources, de-duplicated.
std::vector<std::string> build_lockfile_candidates(const CandidateSources& sources);

// ---- Reading the machine ----

// The install folders named by "Riot Games/RiotClientInstalls.json" and the product settings
// files under "Riot Games/Metadata" of the ProgramData folder. Every problem is silent.
std::vector<std::string> read_install_dirs(const std::filesystem::path& program_data);

// The sources as found now: the environment, `configured`, and the records under the
// ProgramData folder (the `ProgramData` variable, else the Wine prefix's).
CandidateSources gather_candidate_sources(const std::optional<std::filesystem::path>& configured);

// The Windows-form candidate list as found now.
std::vector<std::string> lockfile_candidates(
    const std::optional<std::filesystem::path>& configured);

// Where a Windows-form candidate lies on this machine: a drive path ("D:\...", "d:/...") through
// the Wine prefix's dosdevices, any other path unchanged.
std::filesystem::path host_candidate_path(std::string_view candidate);

// The display text of a path: its bytes, each ill-formed UTF-8 sequence as U+FFFD.
std::string display_path(const std::filesystem::path& path);

// ---- The search ----

// The first candidate that read and parsed, and its lockfile.
struct FoundLockfile {
    Lockfile lockfile;
    std::filesystem::path path;

    friend bool operator==(const FoundLockfile&, const FoundLockfile&) = default;
};

struct LockfileNotFound {
    friend bool operator==(const LockfileNotFound&, const LockfileNotFound&) = default;
};

// Found, NotFound (no candidate exists), or Failed (the first LockfileUnreadable or
// LockfileMalformed met).
using LockfileLookup = std::variant<FoundLockfile, LockfileNotFound, LcuError>;

// Reads the host candidates in order; see LockfileLookup.
LockfileLookup read_lockfile_candidates(std::span<const std::filesystem::path> candidates);

// One whole search: fills `candidates` with the host paths tried, in order, and reads them.
LockfileLookup find_lockfile(const std::optional<std::filesystem::path>& configured,
                             std::vector<std::filesystem::path>& candidates);

}  // namespace qf::lcu
