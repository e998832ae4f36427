#pragma once
// Reading records with the strict reader: the member loop shared by every typed document.

#include <span>
#include <string_view>
#include <utility>

#include "json/reader.hpp"

namespace qf::json {

// A record in object form (members by name; unknown ones passed over at any depth; none
// twice) or in array form (members by position; missing trailing ones keep their defaults; a
// surplus element fails). `read_member(index)` reads the value of the member with that index
// and answers a ReadResult<void>.
template <class ReadMember>
ReadResult<void> read_record(Reader& r, std::string_view expected,
                             std::span<const std::string_view> names, ReadMember&& read_member) {
    auto form = r.begin_record(expected);
    if (!form) return std::unexpected(std::move(form.error()));

    if (*form == Container::Array) {
        auto read = r.read_positional(names.size(), read_member);
        if (!read) return std::unexpected(std::move(read.error()));
        return {};
    }

    MemberSet members(names);
    for (;;) {
        auto key = r.next_member();
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) return {};
        auto which = members.take(r, **key);
        if (!which) return std::unexpected(std::move(which.error()));
        auto read = *which == MemberSet::unknown ? r.skip_value() : read_member(*which);
        if (!read) return read;
    }
}

// The value read, moved into `out`.
template <class T, class Out>
ReadResult<void> store(ReadResult<T> read, Out& out) {
    if (!read) return std::unexpected(std::move(read.error()));
    out = std::move(*read);
    return {};
}

}  // namespace qf::json
