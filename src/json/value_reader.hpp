#pragma once
// Typed readers over documents first parsed whole into a boost::json::value (answers of the
// League client, the live game, OP.GG). Same message templates as the strict reader, without
// a position: "invalid type: string \"x\", expected u32", "missing field `name`", ...
//
//   auto doc = json::parse_value(body);              // depth-limited, integers normalised
//   if (!doc) return fail(json::describe_read_error(doc.error()));
//   auto obj = json::read_object(*doc, "struct Session");
//   if (!obj) return fail(obj.error().message);
//   auto member = json::require_member(**obj, "championId");   // "missing field `championId`"
//   if (!member) return fail(member.error().message);
//   auto id = json::read_i32(**member);                        // "invalid type: null, expected
//   i32"
//
// std::expected of g++ 12 has no and_then/transform: test each step.
//
// After parse_value (or normalise_integers) every non-negative integer is held as uint64 and
// every negative one as int64, so `is_uint64()` / `is_int64()` tell the sign.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "json/read_error.hpp"
#include "json/reader.hpp"

namespace qf::json {

// Parses a whole document (only JSON white space around the value) with arrays and objects
// nested at most `depth_limit` levels, normalising integers. Errors carry the line and column
// where parsing stopped: "EOF while parsing a value", "trailing characters",
// "recursion limit exceeded", or the syntax error found.
ReadResult<boost::json::value> parse_value(std::string_view text,
                                           std::size_t depth_limit = Reader::default_depth_limit);

// Non-negative int64 → uint64, everywhere inside `value` (no recursion).
void normalise_integers(boost::json::value& value);

// What `value` is, in the first slot of "invalid type: {}, expected {}": "null",
// "boolean `true`", "integer `5`", "floating point `2.5`", "string \"x\"", "sequence", "map".
std::string describe_value(const boost::json::value& value);

// Integers must be held as integers (a double such as 5.0 is the wrong type); out of range
// fails as "invalid value: integer `N`, expected u32".
ReadResult<std::uint32_t> read_u32(const boost::json::value& value,
                                   std::string_view expected = expecting::u32);
ReadResult<std::uint64_t> read_u64(const boost::json::value& value,
                                   std::string_view expected = expecting::u64);
ReadResult<std::int32_t> read_i32(const boost::json::value& value,
                                  std::string_view expected = expecting::i32);
ReadResult<std::int64_t> read_i64(const boost::json::value& value,
                                  std::string_view expected = expecting::i64);
// Any number, integers converted; a number that is not finite fails as an invalid value.
ReadResult<double> read_f64(const boost::json::value& value,
                            std::string_view expected = expecting::f64);
ReadResult<bool> read_bool(const boost::json::value& value,
                           std::string_view expected = expecting::boolean);
// Borrowed from the value.
ReadResult<std::string_view> read_str(const boost::json::value& value,
                                      std::string_view expected = expecting::string);
ReadResult<const boost::json::array*> read_array(const boost::json::value& value,
                                                 std::string_view expected = expecting::sequence);
ReadResult<const boost::json::object*> read_object(const boost::json::value& value,
                                                   std::string_view expected = expecting::map);

// An array whose elements are all read by `read_element`; the first failing one ends it.
template <class T>
ReadResult<std::vector<T>> read_list(const boost::json::value& value,
                                     ReadResult<T> (*read_element)(const boost::json::value&)) {
    auto array = read_array(value);
    if (!array) return std::unexpected(std::move(array.error()));
    std::vector<T> list;
    list.reserve((*array)->size());
    for (const auto& element : **array) {
        auto read = read_element(element);
        if (!read) return std::unexpected(std::move(read.error()));
        list.push_back(std::move(*read));
    }
    return list;
}

// The member's value, or nullptr when the object has no such member.
const boost::json::value* find_member(const boost::json::object& object,
                                      std::string_view key) noexcept;
// The member's value, or "missing field `key`".
ReadResult<const boost::json::value*> require_member(const boost::json::object& object,
                                                     std::string_view key);

// The members in ascending order of their keys (byte by byte), the order an ordered map
// visits them in.
std::vector<const boost::json::key_value_pair*> sorted_members(const boost::json::object& object);

}  // namespace qf::json
