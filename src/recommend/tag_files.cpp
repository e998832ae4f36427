/*
 * Reads the two tag documents into ChampionTagFile and ItemTagFile records with the project's JSON
 * reader. read_document runs a top-level reader and then demands that nothing but white space
 * follows the value. read_object_record walks each object: a MemberSet turns each member name into
 * an index, and a switch over that index stores the value into the record being built. After the
 * walk, each record reader calls require to demand its mandatory members. Enum texts are matched
 * against fixed arrays, and a match at position i becomes enumerator i.
 */
#include "recommend/tag_files.hpp"

#include <array>

#include "json/id_list.hpp"
#include "json/record.hpp"

namespace qf::recommend {

namespace {

using json::store;

// Entries must stay in enumerator order, because a match at index i is cast straight to the enum;
// swapping two texts here would silently swap their values.
constexpr std::array<std::string_view, 4> damage_texts = {"ad", "ap", "mixed", "true"};
constexpr std::array<std::string_view, 6> answer_texts = {"armor",    "mr",          "antiheal",
                                                          "tenacity", "anti-shield", "anti-crit"};

// A record in object form only: members by name, unknown ones passed over, none twice.
// `read_member(index)` reads the value of the named member with that index.
template <class ReadMember>
json::ReadResult<json::MemberSet> read_object_record(json::Reader& r, std::string_view expected,
                                                     std::span<const std::string_view> names,
                                                     ReadMember&& read_member) {
    // The value must be an object; any other form fails here with `expected` named in the fault.
    if (auto open = r.begin_object(expected); !open) return std::unexpected(open.error());
    json::MemberSet members(names);
    for (;;) {
        auto key = r.next_member();
        if (!key) return std::unexpected(std::move(key.error()));
        // An empty key marks the end of the object, so the set of members met so far is the
        // result; checking for absent required members is left to the caller.
        if (!*key) return members;
        // take turns the name into its index in `names` or into MemberSet::unknown; if it fails,
        // the read ends at once with that fault.
        auto which = members.take(r, **key);
        if (!which) return std::unexpected(std::move(which.error()));
        // Unknown members are skipped whole, so extra fields in a file never fail the read; known
        // ones go to the caller's switch by index.
        auto read = *which == json::MemberSet::unknown ? r.skip_value() : read_member(*which);
        if (!read) return std::unexpected(std::move(read.error()));
    }
}

// Reads a whole document with `read` and checks that only white space follows.
template <class T, class Read>
json::ReadResult<T> read_document(std::string_view text, Read&& read) {
    json::Reader r(text);
    auto value = read(r);
    if (!value) return value;
    // finish runs only after the value read succeeds, so a fault inside the value is reported in
    // preference to trailing text; for example, an object followed by a stray word fails here.
    if (auto end = r.finish(); !end) return std::unexpected(std::move(end.error()));
    return value;
}

}  // namespace

json::ReadResult<DamageType> damage_type_from_text(std::string_view text) {
    // The comparison is exact, so "AD" or " ad" match nothing and fall through to the
    // unknown-variant fault.
    for (std::size_t i = 0; i < damage_texts.size(); ++i)
        if (damage_texts[i] == text) return static_cast<DamageType>(i);
    // The fault carries no position, since only the text is at hand; read_damage_type adds the
    // position.
    return std::unexpected(json::unknown_variant(text, damage_texts));
}

json::ReadResult<Answer> read_answer(std::string_view text) {
    for (std::size_t i = 0; i < answer_texts.size(); ++i)
        if (answer_texts[i] == text) return static_cast<Answer>(i);
    return std::unexpected(json::unknown_variant(text, answer_texts));
}

json::ReadResult<DamageType> read_damage_type(json::Reader& r) {
    auto text = r.read_str("enum DamageType");
    if (!text) return std::unexpected(std::move(text.error()));
    auto type = damage_type_from_text(*text);
    // error_here stamps the reader's current line and column onto the fault that
    // damage_type_from_text built from the text alone.
    if (!type) return std::unexpected(r.error_here(std::move(type.error())));
    return type;
}

json::ReadResult<std::optional<DamageType>> read_optional_damage_type(json::Reader& r) {
    // A null gives none; any other value must then be a string holding one of the four damage
    // texts.
    auto null = r.take_null();
    if (!null) return std::unexpected(std::move(null.error()));
    if (*null) return std::nullopt;
    auto type = read_damage_type(r);
    if (!type) return std::unexpected(std::move(type.error()));
    return *type;
}

json::ReadResult<std::vector<Answer>> read_answers(json::Reader& r) {
    std::vector<Answer> answers;
    // Each element must be a string naming an answer; order and repeats are kept as in the file,
    // and an empty array gives an empty list.
    auto done = r.read_array(json::expecting::sequence, [&]() -> json::ReadResult<void> {
        auto text = r.read_str("enum Answer");
        if (!text) return std::unexpected(std::move(text.error()));
        auto answer = read_answer(*text);
        // As with damage types, the unknown-variant fault gets the reader's position here.
        if (!answer) return std::unexpected(r.error_here(std::move(answer.error())));
        answers.push_back(*answer);
        return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return answers;
}

json::ReadResult<ChampionTags> read_champion_tags(json::Reader& r) {
    // The position of a name in this array is its case number in the switch below and its number
    // in the require list; adding a member means changing all three together.
    static constexpr std::string_view names[] = {"id",   "name", "damageType", "sustain", "hardCC",
                                                 "dive", "poke", "frontline",  "engage"};
    ChampionTags tags;
    auto members = read_object_record(
        r, expecting_champion_tags, names, [&](std::size_t index) -> json::ReadResult<void> {
            switch (index) {
                case 0:
                    return store(r.read_u32(), tags.id);
                case 1:
                    return store(r.read_string(), tags.name);
                case 2:
                    return store(read_damage_type(r), tags.damage_type);
                case 3:
                    return store(r.read_bool(), tags.sustain);
                case 4:
                    return store(r.read_bool(), tags.hard_cc);
                case 5:
                    return store(r.read_bool(), tags.dive);
                case 6:
                    return store(r.read_bool(), tags.poke);
                case 7:
                    return store(r.read_bool(), tags.frontline);
                // Index 8, "engage", is the last name; read_object_record passes only indices of
                // known names, so nothing else reaches this branch.
                default:
                    return store(r.read_bool(), tags.engage);
            }
        });
    if (!members) return std::unexpected(std::move(members.error()));
    // All nine members are required, so a champion record lacking even one flag fails, with the
    // first absent member in this order named.
    if (auto all = members->require(r, {0, 1, 2, 3, 4, 5, 6, 7, 8}); !all)
        return std::unexpected(std::move(all.error()));
    return tags;
}

json::ReadResult<ItemTags> read_item_tags(json::Reader& r) {
    // Only the first three names are required; the rest keep their defaults when absent.
    static constexpr std::string_view names[] = {"name",   "cost",       "answers",
                                                 "damage", "buildsInto", "isComponent"};
    ItemTags tags;
    auto members = read_object_record(
        r, expecting_item_tags, names, [&](std::size_t index) -> json::ReadResult<void> {
            switch (index) {
                case 0:
                    return store(r.read_string(), tags.name);
                case 1:
                    return store(r.read_u32(), tags.cost);
                case 2:
                    return store(read_answers(r), tags.answers);
                case 3:
                    // An explicit null gives none, just as leaving "damage" out does.
                    return store(read_optional_damage_type(r), tags.damage);
                case 4:
                    return store(json::read_id_list(r), tags.builds_into);
                default:
                    return store(r.read_bool(), tags.is_component);
            }
        });
    if (!members) return std::unexpected(std::move(members.error()));
    // With "damage", "buildsInto" and "isComponent" optional, an absent one stays none, empty and
    // false respectively.
    if (auto required = members->require(r, {0, 1, 2}); !required)
        return std::unexpected(std::move(required.error()));
    return tags;
}

json::ReadResult<ChampionTagFile> read_champion_tag_file(std::string_view text) {
    return read_document<ChampionTagFile>(
        text, [](json::Reader& r) -> json::ReadResult<ChampionTagFile> {
            static constexpr std::string_view names[] = {"schemaVersion", "untagged", "champions"};
            ChampionTagFile file;
            // Each champion record is read under its key; the first faulty record fails the whole
            // file.
            auto read_champions = [&]() -> json::ReadResult<void> {
                return r.read_object(
                    json::expecting::map, [&](std::string_view key) -> json::ReadResult<void> {
                        auto tags = read_champion_tags(r);
                        if (!tags) return std::unexpected(std::move(tags.error()));
                        // Repeated keys are kept here in file order; which repeat wins is settled
                        // when the store is built.
                        file.champions.emplace_back(std::string(key), std::move(*tags));
                        return {};
                    });
            };
            auto members = read_object_record(
                r, "struct ChampionTagFile", names,
                [&](std::size_t index) -> json::ReadResult<void> {
                    switch (index) {
                        case 0:
                            return store(r.read_u32(), file.schema_version);
                        case 1:
                            // "untagged" is optional and stays empty when absent.
                            return store(json::read_string_list(r), file.untagged);
                        default:
                            return read_champions();
                    }
                });
            if (!members) return std::unexpected(std::move(members.error()));
            // Only "schemaVersion" and "champions" must appear; the version value itself is
            // checked by load_tag_store, not here.
            if (auto required = members->require(r, {0, 2}); !required)
                return std::unexpected(std::move(required.error()));
            return file;
        });
}

json::ReadResult<ItemTagFile> read_item_tag_file(std::string_view text) {
    return read_document<ItemTagFile>(text, [](json::Reader& r) -> json::ReadResult<ItemTagFile> {
        static constexpr std::string_view names[] = {"schemaVersion", "items"};
        ItemTagFile file;
        auto read_items = [&]() -> json::ReadResult<void> {
            return r.read_object(json::expecting::map,
                                 [&](std::string_view key) -> json::ReadResult<void> {
                                     auto tags = read_item_tags(r);
                                     if (!tags) return std::unexpected(std::move(tags.error()));
                                     file.items.emplace_back(std::string(key), std::move(*tags));
                                     return {};
                                 });
        };
        auto members = read_object_record(r, "struct ItemTagFile", names,
                                          [&](std::size_t index) -> json::ReadResult<void> {
                                              // With only two names, every index other than 0 is
                                              // "items".
                                              if (index == 0)
                                                  return store(r.read_u32(), file.schema_version);
                                              return read_items();
                                          });
        if (!members) return std::unexpected(std::move(members.error()));
        // Both members are required, so a file holding only a version still fails as missing
        // "items".
        if (auto required = members->require(r, {0, 1}); !required)
            return std::unexpected(std::move(required.error()));
        return file;
    });
}

}  // namespace qf::recommend
