/*
 * Parses the three Data Dragon documents into plain structs with the pull-style JSON reader. Each
 * struct has a record reader that lists the member names it takes and receives the index of the
 * member found. Maps of named entries and lists are filled through small generic helpers.
 * read_document wraps the top value so that only white space may follow it. The first error stops
 * the read and is returned to the caller.
 */
#include "ddragon/documents.hpp"

#include "json/reader.hpp"
#include "json/record.hpp"

namespace qf::ddragon {
namespace {

using json::Reader;
using json::ReadResult;

// read_u32 takes "-0" for 0; an id is digits alone.
ReadResult<std::uint32_t> read_id(Reader& r) {
    // Peeking first lets the sign be checked on the raw text at the value's start, before read_u32
    // moves past it. A peek error is passed on unchanged.
    auto next = r.peek();
    if (!next) return std::unexpected(std::move(next.error()));
    // Only a number token whose text starts with '-' counts as signed.
    const bool signed_number =
        *next == json::Token::Number && r.text().substr(r.offset()).starts_with('-');
    auto id = r.read_u32();
    // If read_u32 fails, its own error stands. A read that succeeded despite the sign, as with
    // "-0", becomes an invalid-value error at this position, while "0" or "8112" pass.
    if (id && signed_number)
        return std::unexpected(
            r.error_here(json::invalid_value(json::found::integer("-0"), json::expecting::u32)));
    return id;
}

ReadResult<void> read_text(Reader& r, std::string& out) {
    return json::store(r.read_string(), out);
}

// An object whose members are entries told apart by name; a later name replaces an earlier one.
template <class Entry, class ReadEntry>
ReadResult<void> read_entries(Reader& r, std::unordered_map<std::string, Entry>& out,
                              ReadEntry read_entry) {
    // Each member name becomes a map key, and a repeated name keeps the later entry: {"A": x, "A":
    // y} leaves y. An entry starts default-constructed and is stored only after it has read
    // completely. Its error ends the whole object.
    return r.read_object(json::expecting::map, [&](std::string_view name) -> ReadResult<void> {
        Entry entry;
        if (auto read = read_entry(r, entry); !read) return read;
        out.insert_or_assign(std::string(name), std::move(entry));
        return {};
    });
}

template <class Item, class ReadItem>
ReadResult<void> read_list(Reader& r, std::vector<Item>& out, ReadItem read_item) {
    // Items are appended in document order. A failing item is not appended, and its error is
    // returned from the callback.
    return r.read_array(json::expecting::sequence, [&]() -> ReadResult<void> {
        Item item;
        if (auto read = read_item(r, item); !read) return read;
        out.push_back(std::move(item));
        return {};
    });
}

ReadResult<void> read_champion_entry(Reader& r, ChampionEntry& entry) {
    static constexpr std::string_view names[] = {"id", "name"};
    return json::read_record(r, "struct ChampionEntry", names,
                             [&](std::size_t member) -> ReadResult<void> {
                                 // The index is the position in `names`: 0 is "id" and anything
                                 // else is "name", so the two must stay in this order.
                                 return read_text(r, member == 0 ? entry.id : entry.name);
                             });
}

ReadResult<void> read_summoner_image(Reader& r, SummonerImage& image) {
    static constexpr std::string_view names[] = {"full"};
    return json::read_record(r, "struct SummonerImage", names,
                             [&](std::size_t) { return read_text(r, image.full); });
}

ReadResult<void> read_summoner_entry(Reader& r, SummonerEntry& entry) {
    static constexpr std::string_view names[] = {"key", "image"};
    return json::read_record(r, "struct SummonerEntry", names,
                             [&](std::size_t member) -> ReadResult<void> {
                                 // 0 is "key"; the other index, 1, is the nested "image" record.
                                 if (member == 0) return read_text(r, entry.key);
                                 return read_summoner_image(r, entry.image);
                             });
}

ReadResult<void> read_rune(Reader& r, Rune& rune) {
    static constexpr std::string_view names[] = {"id", "icon", "name"};
    return json::read_record(r, "struct Rune", names, [&](std::size_t member) -> ReadResult<void> {
        // The cases follow the order of `names`, so the default case is index 2, "name".
        switch (member) {
            case 0:
                // Ids go through read_id, so a "-0" id fails the document instead of becoming 0.
                return json::store(read_id(r), rune.id);
            case 1:
                return read_text(r, rune.icon);
            default:
                return read_text(r, rune.name);
        }
    });
}

ReadResult<void> read_rune_slot(Reader& r, RuneSlot& slot) {
    static constexpr std::string_view names[] = {"runes"};
    return json::read_record(r, "struct RuneSlot", names,
                             [&](std::size_t) { return read_list(r, slot.runes, read_rune); });
}

ReadResult<void> read_rune_style(Reader& r, RuneStyle& style) {
    static constexpr std::string_view names[] = {"id", "icon", "name", "slots"};
    return json::read_record(r, "struct RuneStyle", names,
                             [&](std::size_t member) -> ReadResult<void> {
                                 switch (member) {
                                     case 0:
                                         return json::store(read_id(r), style.id);
                                     case 1:
                                         return read_text(r, style.icon);
                                     case 2:
                                         return read_text(r, style.name);
                                     default:
                                         // Index 3 is "slots": a list of records, each holding a
                                         // list of runes.
                                         return read_list(r, style.slots, read_rune_slot);
                                 }
                             });
}

// The whole body is one value of the document, white space around it allowed.
template <class Document, class ReadDocument>
ReadResult<Document> read_document(std::string_view body, ReadDocument read_value) {
    Reader r(body);
    Document document;
    if (auto read = read_value(r, document); !read) return std::unexpected(std::move(read.error()));
    // finish rejects anything but white space after the value. So "[] x" fails even though the
    // array itself read.
    if (auto end = r.finish(); !end) return std::unexpected(std::move(end.error()));
    return document;
}

}  // namespace

ReadResult<ChampionFile> read_champion_file(std::string_view body) {
    return read_document<ChampionFile>(body, [](Reader& r, ChampionFile& file) {
        // Only the "data" member is named. It maps each champion's member name to its entry.
        static constexpr std::string_view names[] = {"data"};
        return json::read_record(r, "struct ChampionFile", names, [&](std::size_t) {
            return read_entries(r, file.data, read_champion_entry);
        });
    });
}

ReadResult<SummonerFile> read_summoner_file(std::string_view body) {
    return read_document<SummonerFile>(body, [](Reader& r, SummonerFile& file) {
        static constexpr std::string_view names[] = {"data"};
        // As for champions, the entries sit under "data", keyed by their member name.
        return json::read_record(r, "struct SummonerFile", names, [&](std::size_t) {
            return read_entries(r, file.data, read_summoner_entry);
        });
    });
}

// The runes document's top value is itself an array of styles, with no wrapping record.
ReadResult<std::vector<RuneStyle>> read_rune_styles(std::string_view body) {
    return read_document<std::vector<RuneStyle>>(body,
                                                 [](Reader& r, std::vector<RuneStyle>& styles) {
                                                     return read_list(r, styles, read_rune_style);
                                                 });
}

}  // namespace qf::ddragon
