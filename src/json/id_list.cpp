/*
 * Small list and null readers built on Reader::read_array. Each element callback reads one value
 * and appends it. An error from the array or from any element is returned as it stands, and no
 * partial list is given back.
 */
#include "json/id_list.hpp"

namespace qf::json {

ReadResult<std::vector<std::uint32_t>> read_id_list(Reader& reader) {
    std::vector<std::uint32_t> ids;
    auto done = reader.read_array(expecting::sequence, [&]() -> ReadResult<void> {
        auto id = reader.read_u32();
        if (!id) return std::unexpected(std::move(id.error()));
        // The ids keep document order, and duplicates are kept.
        ids.push_back(*id);
        return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return ids;
}

ReadResult<std::vector<std::string>> read_string_list(Reader& reader) {
    std::vector<std::string> texts;
    auto done = reader.read_array(expecting::sequence, [&]() -> ReadResult<void> {
        auto text = reader.read_string();
        if (!text) return std::unexpected(std::move(text.error()));
        texts.push_back(std::move(*text));
        return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return texts;
}

// This accepts only the literal null, with read_unit's default expected name in any error.
ReadResult<void> read_null(Reader& reader) { return reader.read_unit(); }

}  // namespace qf::json
