#include "build_data/riot/riot_provider.hpp"

#include <cerrno>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "build_data/champion_key.hpp"
#include "build_data/no_build_data.hpp"
#include "build_data/riot/build_file.hpp"
#include "platform/file.hpp"
#include "runtime/runtime.hpp"
#include "text/byte_size.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace qf {

namespace {

namespace fs = std::filesystem;

// The newest schema this program reads.
constexpr std::uint32_t newest_schema_version = 1;

// Far above any real build file (a few KiB): a file is read and parsed whole, and its build
// takes many times its size in memory.
constexpr std::size_t build_file_cap = 4 * 1024 * 1024;

// What reading one build file gave.
struct FileRead {
    enum class Outcome { text, missing, failed } outcome;
    std::string text;    // for text
    std::string detail;  // for failed: the failure's own text
};

fs::path build_file_path(const fs::path& champion_folder, Role role) {
    return champion_folder / fmt::format("{}.json", role_word(role));
}

std::string display_path(const fs::path& path) { return text::decode_lossy(path.native()); }

// Regular files only, so that a FIFO or device at the path fails instead of stalling a pool
// thread; a directory fails with the system's own text. A file over the cap is refused before
// it is read whole.
FileRead read_build_file(const fs::path& path) {
    auto read = platform::read_text_file_bounded(path, build_file_cap);
    if (read) return {FileRead::Outcome::text, std::move(*read), {}};
    const auto& error = read.error();
    // Only a path that does not exist (the file, its folder or the data folder) means "no
    // data"; anything else that stands in the way is reported.
    if (error.kind == platform::FileErrorKind::os && error.code == ENOENT)
        return {FileRead::Outcome::missing, {}, {}};
    if (error.kind == platform::FileErrorKind::too_large)
        return {FileRead::Outcome::failed,
                {},
                fmt::format("the file is {}, more than the {} a build file may hold",
                            text::format_size(error.size), text::format_size(build_file_cap))};
    return {FileRead::Outcome::failed, {}, error.message()};
}

// Reads on the blocking pool; a pool that cannot run the read is a read failure too.
// The job is a named local: g++ 12 mishandles the lifetime of non-trivial temporaries inside
// a co_await expression.
boost::asio::awaitable<FileRead> read_on_pool(boost::asio::any_io_executor pool, fs::path path) {
    auto job = [path = std::move(path)] { return read_build_file(path); };
    std::optional<FileRead> read;
    try {
        read = co_await runtime::run_blocking(std::move(pool), std::move(job));
    } catch (const runtime::BlockingTaskFailed& failure) {
        read = FileRead{FileRead::Outcome::failed, {}, failure.what()};
    }
    co_return std::move(*read);
}

std::optional<BuildStats> build_stats(const FileStats& s) {
    if (!s.any()) return std::nullopt;
    return BuildStats{s.games, s.win_rate, s.pick_rate, s.ban_rate};
}

std::vector<NamedId> named_ids(const std::vector<std::uint32_t>& ids) {
    std::vector<NamedId> out;
    out.reserve(ids.size());
    for (const auto id : ids) out.push_back({id, std::nullopt});
    return out;
}

std::vector<ItemGroup> item_groups(std::vector<FileItemGroup>& groups) {
    std::vector<ItemGroup> out;
    out.reserve(groups.size());
    for (auto& g : groups)
        out.push_back({named_ids(g.items), build_stats(g.stats), std::move(g.label)});
    return out;
}

ChampionBuild map_build_file(BuildFile file, const BuildRequest& request,
                             std::string_view provider_label) {
    ChampionBuild build;
    auto champion = std::move(file.champion).value_or(FileChampion{});
    build.champion.key = std::move(champion.key).value_or(request.champion_key);
    build.champion.name = std::move(champion.name).value_or(std::string(request.display_name()));
    build.champion.id = champion.id ? champion.id : request.champion_id;
    build.role = request.role;
    build.source = {
        .provider_label = std::string(provider_label),
        .patch = std::move(file.patch),
        .region = std::move(file.region),
        .tier = std::move(file.tier),
        .updated_at = std::move(file.updated_at),
    };
    if (file.stats) build.stats = build_stats(*file.stats);
    build.items = {
        .starters = item_groups(file.items.starters),
        .boots = item_groups(file.items.boots),
        .core = item_groups(file.items.core),
        .situational = item_groups(file.items.situational),
    };
    build.runes.reserve(file.runes.size());
    for (auto& page : file.runes)
        build.runes.push_back({
            .primary_style = page.primary_style,
            .secondary_style = page.secondary_style,
            .primary = std::move(page.primary),
            .secondary = std::move(page.secondary),
            .shards = std::move(page.shards),
            .stats = build_stats(page.stats),
            .label = std::move(page.label),
        });
    build.summoners.reserve(file.summoners.size());
    for (auto& set : file.summoners)
        build.summoners.push_back({named_ids(set.spells), build_stats(set.stats)});
    build.skills = {std::move(file.skills.priority), std::move(file.skills.order)};
    return build;
}

}  // namespace

RiotProvider::RiotProvider(std::filesystem::path data_root, std::string label,
                           boost::asio::any_io_executor blocking)
    : data_root_(std::move(data_root)), label_(std::move(label)), blocking_(std::move(blocking)) {}

boost::asio::awaitable<FetchOutcome> RiotProvider::fetch(const BuildRequest& request) const {
    if (auto key = check_champion_key(request.champion_key); !key)
        co_return std::unexpected(std::move(key.error()));

    const auto path = build_file_path(data_root_ / request.champion_key, request.role);
    const auto no_file = [&] {
        return no_build_data(request, fmt::format("no build data for {} {} yet",
                                                  request.display_name(), role_word(request.role)));
    };

    auto read = co_await read_on_pool(blocking_, path);
    if (read.outcome == FileRead::Outcome::missing) co_return no_file();
    if (read.outcome == FileRead::Outcome::failed)
        co_return std::unexpected(ProviderError::io(display_path(path), std::move(read.detail)));
    if (text::is_blank(read.text)) co_return no_file();

    auto parsed = parse_build_file(read.text);
    if (!parsed)
        co_return std::unexpected(ProviderError::malformed_file(
            display_path(path), json::describe_read_error(parsed.error())));
    auto& file = *parsed;

    if (file.schema_version > newest_schema_version)
        co_return std::unexpected(ProviderError::malformed_file(
            display_path(path),
            fmt::format("schema version {} is newer than this app understands (it reads up to "
                        "{}); update quillforge",
                        file.schema_version, newest_schema_version)));
    if (file.role && *file.role != request.role)
        co_return std::unexpected(ProviderError::malformed_file(
            display_path(path), fmt::format("file declares role {} but is filed under {}",
                                            role_word(*file.role), role_word(request.role))));

    auto build = map_build_file(std::move(file), request, label_);
    if (build.items.empty())
        co_return no_build_data(
            request, fmt::format("build data for {} {} has no items yet", request.display_name(),
                                 role_word(request.role)));
    co_return BuildResult::found(std::move(build));
}

boost::asio::awaitable<InferOutcome> RiotProvider::infer_role(
    const std::string& champion_key) const {
    if (auto key = check_champion_key(champion_key); !key)
        co_return std::unexpected(std::move(key.error()));

    const auto folder = data_root_ / champion_key;
    std::optional<Role> best;
    std::uint64_t best_games = 0;
    // One file after the other: the first unreadable one ends the inference.
    for (const auto role : all_roles) {
        const auto path = build_file_path(folder, role);
        auto read = co_await read_on_pool(blocking_, path);
        if (read.outcome == FileRead::Outcome::missing) continue;
        if (read.outcome == FileRead::Outcome::failed)
            co_return std::unexpected(
                ProviderError::io(display_path(path), std::move(read.detail)));

        const auto parsed = parse_build_file(read.text);
        if (!parsed || !parsed->stats || !parsed->stats->games) continue;
        const auto games = *parsed->stats->games;
        if (!best || games > best_games) {
            best = role;
            best_games = games;
        }
    }
    co_return best;
}

}  // namespace qf
