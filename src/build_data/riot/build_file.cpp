/*
 * Parses a build file's JSON text into a BuildFile in one pass with a pull-style Reader.
 * read_document walks the top-level object through read_record and sends each known member, by its
 * index in the name table, to a reader for that field; nested records work the same way, and
 * read_list appends one element per array entry. Item groups, rune pages and summoner sets keep
 * their statistics flat beside their own members, so read_flat_record passes every unlisted key to
 * FlatStats, which converts the four statistic names and reports the first failure once the object
 * has closed. parse_build_file then has the reader finish, so text left after the document fails
 * the parse.
 */
#include "build_data/riot/build_file.hpp"

#include <array>
#include <span>
#include <utility>

#include "json/id_list.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"

namespace qf {

namespace {

using json::read_record;
using json::Reader;
using json::ReadResult;
using json::store;

// The order must match Role's enumerators: read_role casts the index from read_variant straight to
// Role, so "middle" at index 2 becomes Role::middle.
constexpr std::array<std::string_view, 5> role_words{"top", "jungle", "middle", "bottom",
                                                     "utility"};
// The index of the matched letter is cast to SkillSlot, so a letter's place here is the slot value
// stored.
constexpr std::array<std::string_view, 4> skill_letters{"Q", "W", "E", "R"};
// An index into this table is the `which` that read_stat takes: 0 is read as u64 games, 1 to 3 as
// f64 rates. read_stats and FlatStats both use it.
constexpr std::array<std::string_view, 4> stat_names{"games", "winRate", "pickRate", "banRate"};

ReadResult<void> fail(json::ReadError error) { return std::unexpected(std::move(error)); }

// ---- Values ----

// Null gives absent (and reads it); otherwise `read` reads the value.
template <class Read>
ReadResult<void> unless_null(Reader& r, Read&& read) {
    // A null leaves `out` untouched, so a null member and a missing member give the same absent
    // field.
    auto null = r.take_null();
    if (!null) return fail(std::move(null.error()));
    if (*null) return {};
    return read();
}

ReadResult<void> read_optional_text(Reader& r, std::optional<std::string>& out) {
    return unless_null(r, [&] { return store(r.read_string(), out); });
}

ReadResult<void> read_optional_u32(Reader& r, std::optional<std::uint32_t>& out) {
    return unless_null(r, [&] { return store(r.read_u32(), out); });
}

// Callers pass only 0 to 3, so the default branch is ban_rate.
ReadResult<void> read_stat(Reader& r, std::size_t which, FileStats& out) {
    return unless_null(r, [&]() -> ReadResult<void> {
        switch (which) {
            case 0:
                return store(r.read_u64(), out.games);
            case 1:
                return store(r.read_f64(), out.win_rate);
            case 2:
                return store(r.read_f64(), out.pick_rate);
            default:
                return store(r.read_f64(), out.ban_rate);
        }
    });
}

ReadResult<void> read_ids(Reader& r, std::vector<std::uint32_t>& out) {
    return store(json::read_id_list(r), out);
}

// Each entry must be one of the four letters; for example ["Q","E"] appends the slots with values
// 0 and 2.
ReadResult<void> read_skill_letters(Reader& r, std::vector<SkillSlot>& out) {
    return r.read_array(json::expecting::sequence, [&]() -> ReadResult<void> {
        auto letter = r.read_variant(skill_letters);
        if (!letter) return fail(std::move(letter.error()));
        out.push_back(static_cast<SkillSlot>(*letter));
        return {};
    });
}

// Each element starts default-constructed and is appended only after read_one succeeds; the first
// failure stops the array and is returned.
template <class T, class ReadOne>
ReadResult<void> read_list(Reader& r, std::vector<T>& out, ReadOne&& read_one) {
    return r.read_array(json::expecting::sequence, [&]() -> ReadResult<void> {
        T element;
        if (auto read = read_one(element); !read) return read;
        out.push_back(std::move(element));
        return {};
    });
}

// ---- Records with flat statistics ----

// The statistics written flat beside a record's own members. The members a record does not
// have are held (their nesting counts towards the depth limit) until its object closes; the
// four statistics among them are then taken in file order. Each is converted as it arrives and
// the first failure is kept, which gives the same outcome as converting them at the end, and
// is raised with the position of the record's closing brace.
class FlatStats {
public:
    // Holds the value of `key`, a member the record does not have.
    ReadResult<void> hold(Reader& r, std::string_view key) {
        // `which` starts at 4 to mean "not a statistic", so a key such as "notes" keeps 4 and its
        // value is captured and then dropped. The lookup must come before the capture below.
        std::size_t which = stat_names.size();
        for (std::size_t i = 0; i < stat_names.size(); ++i)
            if (key == stat_names[i]) which = i;
        auto held = r.capture_value();  // invalidates `key`
        if (!held) return fail(std::move(held.error()));
        // Once a failure is held, later statistics are still captured, which keeps the reader
        // moving and the depth checked, but they are not converted, so the first failure is the
        // one raised.
        if (which == stat_names.size() || failure_) return {};

        // A repeated statistic such as a second "games" in one object becomes a held
        // duplicate_field failure instead of an immediate return.
        if (taken_[which]) {
            failure_ = json::duplicate_field(stat_names[which]);
            return {};
        }
        taken_[which] = true;
        // The captured value is converted by its own Reader, so a bad value does not move or fail
        // the outer reader.
        Reader value(*held);
        if (auto read = read_stat(value, which, stats_); !read) failure_ = std::move(read.error());
        return {};
    }

    // After the record's closing brace.
    ReadResult<FileStats> finish(const Reader& r) && {
        if (failure_) return std::unexpected(r.error_here(std::move(*failure_)));
        return stats_;
    }

private:
    FileStats stats_;
    // Indexed like stat_names, to detect a statistic given twice.
    std::array<bool, 4> taken_{};
    std::optional<json::ReadError> failure_;
};

template <class ReadOwn>
ReadResult<void> read_flat_record(Reader& r, std::string_view expected,
                                  std::span<const std::string_view> names, FileStats& stats,
                                  ReadOwn&& read_own) {
    if (auto open = r.begin_object(expected); !open) return open;
    // take gives the member's index in `names`, MemberSet::unknown for any other key, or an error.
    json::MemberSet members(names);
    FlatStats flat;
    for (;;) {
        auto key = r.next_member();
        if (!key) return fail(std::move(key.error()));
        // An empty key means the object has closed.
        if (!*key) break;
        auto which = members.take(r, **key);
        if (!which) return fail(std::move(which.error()));
        auto read = *which == json::MemberSet::unknown ? flat.hold(r, **key) : read_own(*which);
        if (!read) return read;
    }
    // finish runs only after the closing brace, so a bad statistic anywhere in the object is
    // reported there, and `stats` is written only when every statistic converted.
    return store(std::move(flat).finish(r), stats);
}

// Index 0 is "label"; any other index is "items".
ReadResult<void> read_item_group(Reader& r, FileItemGroup& g) {
    static constexpr std::array<std::string_view, 2> names{"label", "items"};
    return read_flat_record(r, "struct FileItemGroup", names, g.stats,
                            [&](std::size_t index) -> ReadResult<void> {
                                if (index == 0) return read_optional_text(r, g.label);
                                return read_ids(r, g.items);
                            });
}

ReadResult<void> read_rune_page(Reader& r, FileRunePage& p) {
    static constexpr std::array<std::string_view, 6> names{
        "label", "primaryStyle", "secondaryStyle", "primary", "secondary", "shards"};
    return read_flat_record(r, "struct FileRunePage", names, p.stats,
                            [&](std::size_t index) -> ReadResult<void> {
                                switch (index) {
                                    case 0:
                                        return read_optional_text(r, p.label);
                                    case 1:
                                        return read_optional_u32(r, p.primary_style);
                                    case 2:
                                        return read_optional_u32(r, p.secondary_style);
                                    case 3:
                                        return read_ids(r, p.primary);
                                    case 4:
                                        return read_ids(r, p.secondary);
                                    default:
                                        return read_ids(r, p.shards);
                                }
                            });
}

// With one own member, every index is "spells".
ReadResult<void> read_summoner_set(Reader& r, FileSummonerSet& s) {
    static constexpr std::array<std::string_view, 1> names{"spells"};
    return read_flat_record(r, "struct FileSummonerSet", names, s.stats,
                            [&](std::size_t) { return read_ids(r, s.spells); });
}

// ---- Records with an array form ----

ReadResult<void> read_champion(Reader& r, std::optional<FileChampion>& out) {
    // The champion is built locally and moved into `out` only when the whole record reads, so a
    // failed record never leaves a partial champion.
    return unless_null(r, [&]() -> ReadResult<void> {
        static constexpr std::array<std::string_view, 3> names{"key", "name", "id"};
        FileChampion c;
        auto read = read_record(r, "struct FileChampion", names,
                                [&](std::size_t index) -> ReadResult<void> {
                                    switch (index) {
                                        case 0:
                                            return read_optional_text(r, c.key);
                                        case 1:
                                            return read_optional_text(r, c.name);
                                        default:
                                            return read_optional_u32(r, c.id);
                                    }
                                });
        if (read) out = std::move(c);
        return read;
    });
}

// The same pattern as read_champion: `out` is set only after every statistic has read.
ReadResult<void> read_stats(Reader& r, std::optional<FileStats>& out) {
    return unless_null(r, [&]() -> ReadResult<void> {
        FileStats s;
        auto read = read_record(r, "struct FileStats", stat_names,
                                [&](std::size_t index) { return read_stat(r, index, s); });
        if (read) out = s;
        return read;
    });
}

ReadResult<void> read_items(Reader& r, FileItems& items) {
    static constexpr std::array<std::string_view, 4> names{"starters", "boots", "core",
                                                           "situational"};
    // Indices 0 to 3 pick the list in the same order as `names`.
    return read_record(r, "struct FileItems", names, [&](std::size_t index) {
        auto& list = index == 0   ? items.starters
                     : index == 1 ? items.boots
                     : index == 2 ? items.core
                                  : items.situational;
        return read_list(r, list, [&](FileItemGroup& g) { return read_item_group(r, g); });
    });
}

ReadResult<void> read_skills(Reader& r, FileSkills& skills) {
    static constexpr std::array<std::string_view, 2> names{"priority", "order"};
    return read_record(r, "struct FileSkills", names, [&](std::size_t index) {
        // Index 0 fills priority; index 1 fills order.
        return read_skill_letters(r, index == 0 ? skills.priority : skills.order);
    });
}

ReadResult<void> read_role(Reader& r, std::optional<Role>& out) {
    return unless_null(r, [&]() -> ReadResult<void> {
        auto word = r.read_variant(role_words);
        if (!word) return fail(std::move(word.error()));
        out = static_cast<Role>(*word);
        return {};
    });
}

// schemaVersion alone is not wrapped in unless_null, so a null there fails, while a missing one
// keeps the default of 1.
ReadResult<void> read_document(Reader& r, BuildFile& f) {
    static constexpr std::array<std::string_view, 12> names{
        "schemaVersion", "champion", "role",  "patch", "region",    "tier",
        "updatedAt",     "stats",    "items", "runes", "summoners", "skills"};
    return read_record(r, "struct BuildFile", names, [&](std::size_t index) -> ReadResult<void> {
        switch (index) {
            case 0:
                return store(r.read_u32(), f.schema_version);
            case 1:
                return read_champion(r, f.champion);
            case 2:
                return read_role(r, f.role);
            case 3:
                return read_optional_text(r, f.patch);
            case 4:
                return read_optional_text(r, f.region);
            case 5:
                return read_optional_text(r, f.tier);
            case 6:
                return read_optional_text(r, f.updated_at);
            case 7:
                return read_stats(r, f.stats);
            case 8:
                return read_items(r, f.items);
            case 9:
                return read_list(r, f.runes, [&](FileRunePage& p) { return read_rune_page(r, p); });
            case 10:
                return read_list(r, f.summoners,
                                 [&](FileSummonerSet& s) { return read_summoner_set(r, s); });
            default:
                return read_skills(r, f.skills);
        }
    });
}

}  // namespace

// `file` is filled as the document is read; on a read failure or on text left after the document,
// the partly filled file is dropped and only the error is returned.
std::expected<BuildFile, json::ReadError> parse_build_file(std::string_view text) {
    Reader r(text);
    BuildFile file;
    if (auto read = read_document(r, file); !read) return std::unexpected(std::move(read.error()));
    if (auto end = r.finish(); !end) return std::unexpected(std::move(end.error()));
    return file;
}

}  // namespace qf
