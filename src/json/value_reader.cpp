/*
 * Parses a complete JSON text with Boost.JSON under a nesting limit, turns parser failures into
 * the strict reader's error kinds and messages with a line and column, then rewrites every
 * non-negative int64 as uint64. The typed readers depend on that rewrite: each checks the value's
 * kind, then its range, and answers either the value or an invalid-type or invalid-value error
 * whose first slot comes from describe_value. The member helpers work on an object already
 * obtained through read_object.
 */
#include "json/value_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/json/error.hpp>
#include <boost/json/parser.hpp>

namespace qf::json {

namespace {

// Only these four bytes count as white space after the value; anything else, a form feed included,
// is reported as trailing characters.
constexpr bool is_ws(char c) noexcept { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

Position position_at(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    const auto last_lf = before.rfind('\n');
    const std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
    const auto lines = static_cast<std::size_t>(
        std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
    return {1 + lines, offset - line_start};
}

ReadError error_at(std::string_view text, std::size_t offset, ReadErrorKind kind,
                   std::string message) {
    // Offsets are clamped to the text length so that substr and the subtraction in position_at
    // stay in range when a caller passes one past the end.
    const Position p = position_at(text, std::min(offset, text.size()));
    return {kind, std::move(message), p.line, p.column};
}

// The reader's wording for the parser's error codes.
std::pair<ReadErrorKind, std::string> describe_parse_error(const boost::system::error_code& ec) {
    namespace e = boost::json;
    using K = ReadErrorKind;
    if (ec == e::error::too_deep) return {K::RecursionLimit, "recursion limit exceeded"};
    if (ec == e::error::incomplete) return {K::Eof, "EOF while parsing a value"};
    if (ec == e::error::syntax) return {K::Syntax, "syntax error"};
    if (ec == e::error::invalid_escape || ec == e::error::expected_hex_digit)
        return {K::Syntax, "invalid escape"};
    if (ec == e::error::illegal_leading_surrogate)
        return {K::Syntax, "lone leading surrogate in hex escape"};
    if (ec == e::error::illegal_trailing_surrogate)
        return {K::Syntax, "lone trailing surrogate in hex escape"};
    if (ec == e::error::exponent_overflow) return {K::Syntax, "number out of range"};
    // Any other code keeps Boost's own message and is still reported as a syntax error.
    return {K::Syntax, ec.message()};
}

}  // namespace

ReadResult<boost::json::value> parse_value(std::string_view text, std::size_t depth_limit) {
    boost::json::parse_options options;
    options.max_depth = depth_limit;
    boost::json::parser parser({}, options);
    boost::system::error_code ec;
    // write_some stops after the first complete value, and used is how many bytes it consumed.
    // Text after the value therefore fails in the trailing check below, not here.
    const std::size_t used = parser.write_some(text.data(), text.size(), ec);
    if (ec) {
        auto [kind, message] = describe_parse_error(ec);
        // At the byte where the parser stopped (past the end when the text ran out).
        return std::unexpected(
            error_at(text, kind == ReadErrorKind::Eof ? text.size() : used + 1, kind, message));
    }
    std::size_t rest = used;
    while (rest < text.size() && is_ws(text[rest])) ++rest;
    if (rest < text.size())
        return std::unexpected(
            error_at(text, rest + 1, ReadErrorKind::TrailingCharacters, "trailing characters"));
    // Integers are normalised before returning, so every caller gets uint64 for non-negative and
    // int64 for negative integers.
    boost::json::value value = parser.release();
    normalise_integers(value);
    return value;
}

// Walks the tree with an explicit stack of pointers instead of recursion. The pointers stay valid
// because only scalars are replaced in place and no array or object is resized during the walk.
// For example, 5 held as int64 becomes uint64 5, while -3 stays int64.
void normalise_integers(boost::json::value& value) {
    std::vector<boost::json::value*> todo{&value};
    while (!todo.empty()) {
        boost::json::value* v = todo.back();
        todo.pop_back();
        if (v->is_int64()) {
            if (const std::int64_t i = v->get_int64(); i >= 0)
                v->emplace_uint64() = static_cast<std::uint64_t>(i);
        } else if (v->is_array()) {
            for (auto& e : v->get_array()) todo.push_back(&e);
        } else if (v->is_object()) {
            for (auto& m : v->get_object()) todo.push_back(&m.value());
        }
    }
}

std::string describe_value(const boost::json::value& value) {
    switch (value.kind()) {
        case boost::json::kind::null:
            return std::string(found::null);
        case boost::json::kind::bool_:
            return found::boolean(value.get_bool());
        case boost::json::kind::int64:
            return found::integer(value.get_int64());
        case boost::json::kind::uint64:
            return found::integer(value.get_uint64());
        case boost::json::kind::double_:
            return found::floating(value.get_double());
        case boost::json::kind::string:
            return found::string(value.get_string());
        case boost::json::kind::array:
            return std::string(found::sequence);
        case boost::json::kind::object:
            return std::string(found::map);
    }
    // Reached only for a kind outside the switch.
    return {};
}

namespace {

// Checks the range against T using the kind that carries the sign. A uint64 needs only an upper
// bound; an int64 needs a sign check for unsigned T and both bounds for signed T. Doubles, even
// whole ones, and all other kinds fail as invalid type. For example, read_i32 of 3000000000
// exceeds 2147483647 and fails as an invalid value, and read_u32 of -1 fails the same way.
template <class T>
ReadResult<T> integer_of(const boost::json::value& value, std::string_view expected) {
    if (value.is_uint64()) {
        const std::uint64_t v = value.get_uint64();
        // Casting T's maximum to uint64 is exact for all four instantiations, since each maximum
        // is positive.
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return std::unexpected(invalid_value(found::integer(v), expected));
        return static_cast<T>(v);
    }
    if (value.is_int64()) {
        const std::int64_t v = value.get_int64();
        if constexpr (std::is_unsigned_v<T>) {
            if (v < 0) return std::unexpected(invalid_value(found::integer(v), expected));
            if (static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max())
                return std::unexpected(invalid_value(found::integer(v), expected));
        } else {
            // For T = int64 both comparisons always hold, so read_i64 accepts every int64.
            if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
                return std::unexpected(invalid_value(found::integer(v), expected));
        }
        return static_cast<T>(v);
    }
    return std::unexpected(invalid_type(describe_value(value), expected));
}

}  // namespace

ReadResult<std::uint32_t> read_u32(const boost::json::value& value, std::string_view expected) {
    return integer_of<std::uint32_t>(value, expected);
}
ReadResult<std::uint64_t> read_u64(const boost::json::value& value, std::string_view expected) {
    return integer_of<std::uint64_t>(value, expected);
}
ReadResult<std::int32_t> read_i32(const boost::json::value& value, std::string_view expected) {
    return integer_of<std::int32_t>(value, expected);
}
ReadResult<std::int64_t> read_i64(const boost::json::value& value, std::string_view expected) {
    return integer_of<std::int64_t>(value, expected);
}

// Integers are converted rather than rejected, so uint64 values above 2^53 may round to the
// nearest double. A non-finite double fails as an invalid value, not an invalid type.
ReadResult<double> read_f64(const boost::json::value& value, std::string_view expected) {
    if (value.is_uint64()) return static_cast<double>(value.get_uint64());
    if (value.is_int64()) return static_cast<double>(value.get_int64());
    if (value.is_double()) {
        const double d = value.get_double();
        if (!std::isfinite(d)) return std::unexpected(invalid_value(found::floating(d), expected));
        return d;
    }
    return std::unexpected(invalid_type(describe_value(value), expected));
}

ReadResult<bool> read_bool(const boost::json::value& value, std::string_view expected) {
    if (value.is_bool()) return value.get_bool();
    return std::unexpected(invalid_type(describe_value(value), expected));
}

// The view and the pointers below point into the value itself, so they stay usable only while that
// value lives unchanged.
ReadResult<std::string_view> read_str(const boost::json::value& value, std::string_view expected) {
    if (value.is_string()) return std::string_view(value.get_string());
    return std::unexpected(invalid_type(describe_value(value), expected));
}

ReadResult<const boost::json::array*> read_array(const boost::json::value& value,
                                                 std::string_view expected) {
    if (value.is_array()) return &value.get_array();
    return std::unexpected(invalid_type(describe_value(value), expected));
}

ReadResult<const boost::json::object*> read_object(const boost::json::value& value,
                                                   std::string_view expected) {
    if (value.is_object()) return &value.get_object();
    return std::unexpected(invalid_type(describe_value(value), expected));
}

const boost::json::value* find_member(const boost::json::object& object,
                                      std::string_view key) noexcept {
    return object.if_contains(key);
}

ReadResult<const boost::json::value*> require_member(const boost::json::object& object,
                                                     std::string_view key) {
    // if_contains answers nullptr for an absent key, and that becomes the missing-field error.
    if (const auto* v = object.if_contains(key)) return v;
    return std::unexpected(missing_field(key));
}

// Collects pointers into the object and sorts them by key bytes, so uppercase sorts before
// lowercase: keys b, A, a come out as A, a, b.
std::vector<const boost::json::key_value_pair*> sorted_members(const boost::json::object& object) {
    std::vector<const boost::json::key_value_pair*> members;
    members.reserve(object.size());
    for (const auto& m : object) members.push_back(&m);
    std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
        return std::string_view(a->key()) < std::string_view(b->key());
    });
    return members;
}

}  // namespace qf::json
