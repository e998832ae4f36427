#pragma once
// Strict pull reader over JSON text (UTF-8), in one pass, with the reader messages of
// read_error.hpp and the position where reading stopped.
//
// Reading a record with known members, in object form (a missing "x" is an error, "label" is
// optional, unknown members are passed over, a member named twice fails):
//
//   struct Point { std::uint32_t x = 0; std::optional<std::string> label; };
//
//   json::ReadResult<Point> read_point(json::Reader& r) {
//       static constexpr std::string_view names[] = {"x", "label"};
//       json::MemberSet members(names);
//       Point p;
//       auto done = r.read_object("struct Point", [&](std::string_view key) ->
//       json::ReadResult<void> {
//           auto which = members.take(r, key);            // "duplicate field `x`"
//           if (!which) return std::unexpected(which.error());
//           switch (*which) {
//           case 0: {
//               auto x = r.read_u32();                    // "invalid value: integer `-1`, expected
//               u32" if (!x) return std::unexpected(x.error()); p.x = *x; return {};
//           }
//           case 1: {
//               auto null = r.take_null();                // null: same as absent
//               if (!null) return std::unexpected(null.error());
//               if (*null) return {};
//               auto label = r.read_string();
//               if (!label) return std::unexpected(label.error());
//               p.label = std::move(*label);
//               return {};
//           }
//           default: return r.skip_value();               // any well-formed value, any depth
//           }
//       });
//       if (!done) return std::unexpected(done.error());
//       if (auto m = members.require(r, {0}); !m)        // "missing field `x`", at the "}"
//           return std::unexpected(m.error());
//       return p;
//   }
//
//   json::Reader r(text);
//   auto point = read_point(r);
//   if (point) {
//       if (auto end = r.finish(); !end) point = std::unexpected(end.error());  // "trailing
//       characters"
//   }
//   // for {"x": "1"}: json::describe_read_error(point.error()) ==
//   //   "invalid type: string \"1\", expected u32 at line 1 column 9"
//
// The member loop can also be written by hand with begin_object() / next_member(). A record
// that also has an array form opens with begin_record() and, for Container::Array, reads its
// members by position with read_positional().
//
// Positions follow the convention of serde_json: `line` counts from 1 (line feeds), `column`
// counts bytes. Errors about a value that was read (wrong type, out-of-range integer, unknown
// word, duplicate or missing member) point at the last byte consumed: the closing quote of a
// string, the last digit of a number, the closing brace of a record, the end of a member name;
// for a "[" or "{" found where a scalar belongs that is the byte before it. Syntax errors
// point at the offending next byte (column 1 for the first byte of a line; a byte-order mark
// at the start fails at line 1, column 1). Text that ends early points at its end.
//
// Depth: arrays and objects read as values (begin_*, read_variant's object form,
// capture_value) may nest `depth_limit` levels deep, the outermost being level 1; one more
// fails with "recursion limit exceeded". skip_value passes over any depth without recursion.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/read_error.hpp"

namespace qf::json {

struct Position {
    std::size_t line = 1;
    std::size_t column = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

// What the next value starts with.
enum class Token : std::uint8_t { Null, True, False, Number, String, Array, Object, Invalid, End };

// The two forms of a record.
enum class Container : std::uint8_t { Array, Object };

class Reader {
public:
    static constexpr std::size_t default_depth_limit = 127;

    // The text must outlive the reader. Bytes inside strings are checked to be UTF-8.
    explicit Reader(std::string_view text, std::size_t depth_limit = default_depth_limit) noexcept;

    // ---- Position ----
    Position position() const;       // after the last byte consumed
    Position peek_position() const;  // of the next byte (the end of the text when none is left)
    std::size_t offset() const noexcept { return pos_; }  // bytes consumed
    std::string_view text() const noexcept { return text_; }

    // `error` stamped with position() / peek_position(), whether or not it had one. For errors
    // the caller raises itself (a rule of its record) or that come from reading a held value.
    ReadError error_here(ReadError error) const;
    ReadError error_at_next(ReadError error) const;

    // ---- Looking ahead ----
    // Skips white space (space, tab, line feed, carriage return; after a member name also its
    // colon) and tells what the next value starts with; consumes nothing of the value.
    ReadResult<Token> peek();

    // ---- Scalars ----
    // Integers must be written without fraction or exponent ("-0" reads as 0). A number out
    // of the range (also beyond 64 bits) fails as "invalid value: integer `N`, expected u32";
    // a number with fraction or exponent as "invalid type: floating point `1.5`, expected u32";
    // another kind of value as "invalid type: <what>, expected u32". `expected` replaces the
    // name of the expectation in these messages.
    ReadResult<std::uint32_t> read_u32(std::string_view expected = expecting::u32);
    ReadResult<std::uint64_t> read_u64(std::string_view expected = expecting::u64);
    ReadResult<std::int64_t> read_i64(std::string_view expected = expecting::i64);
    // Any JSON number; integers are converted. A number beyond the range of a double fails
    // ("number out of range").
    ReadResult<double> read_f64(std::string_view expected = expecting::f64);
    ReadResult<bool> read_bool(std::string_view expected = expecting::boolean);
    // A string with its escapes decoded.
    ReadResult<std::string> read_string(std::string_view expected = expecting::string);
    // The same without a copy: the view stays valid until the next call on the reader.
    ReadResult<std::string_view> read_str(std::string_view expected = expecting::string);
    // Only the literal null; another value fails as "invalid type: ..., expected unit".
    ReadResult<void> read_unit(std::string_view expected = expecting::unit);
    // Reads a null and answers true, or answers false and reads nothing when the next value
    // is something else. A misspelt null is a syntax error.
    ReadResult<bool> take_null();

    // A word of a closed list (an enumeration of names): a string equal to one of `words`,
    // or an object with one member named by a word whose value is null. Answers the index of
    // the word. Another string fails with "unknown variant `x`, expected one of `a`, `b`";
    // another value kind with "expected value" (syntax), as does a second member.
    ReadResult<std::size_t> read_variant(std::span<const std::string_view> words);
    ReadResult<std::size_t> read_variant(std::initializer_list<std::string_view> words) {
        return read_variant(std::span<const std::string_view>(words.begin(), words.size()));
    }

    // ---- Containers ----
    // Reads "[" / "{" or fails with "invalid type: <what>, expected <expected>".
    ReadResult<void> begin_array(std::string_view expected = expecting::sequence);
    ReadResult<void> begin_object(std::string_view expected = expecting::map);
    // Either of them: which one was opened.
    ReadResult<Container> begin_record(std::string_view expected);

    // Inside an array: true when an element follows (read it next), false once "]" was read.
    // An element that was not read is skipped first.
    ReadResult<bool> next_element();
    // Inside an object: the next member's name (escapes decoded; valid until the next call on
    // the reader), or nullopt once "}" was read. Read the member's value next; a value that
    // was not read is skipped first.
    ReadResult<std::optional<std::string_view>> next_member();
    // Inside an array whose elements the caller takes by position: "]" must follow; a further
    // element fails with "trailing characters" at its first byte.
    ReadResult<void> end_array();

    // After begin_record() answered Container::Array: calls `on_element(std::size_t i)` to
    // read the element at position i, for at most `count` elements, then reads "]"; a further
    // element fails with "trailing characters". Answers how many elements there were (an
    // array may be shorter: the remaining members keep their defaults).
    template <class F>
    ReadResult<std::size_t> read_positional(std::size_t count, F&& on_element);

    // Reads a whole array, calling `on_element()` once per element to read it.
    template <class F>
    ReadResult<void> read_array(std::string_view expected, F&& on_element);
    // Reads a whole object, calling `on_member(std::string_view key)` once per member to read
    // (or skip) its value. The key view is valid during the call only.
    template <class F>
    ReadResult<void> read_object(std::string_view expected, F&& on_member);

    // ---- Other values ----
    // Passes over one well-formed value of any kind, size and depth (no recursion). Here, and
    // in capture_value, a lone surrogate escape ("\ud83d") is well-formed; strings decoded
    // into text of ours (read_string, member names) refuse it.
    ReadResult<void> skip_value();
    // Passes over one well-formed value whose nesting counts towards the depth limit, and
    // answers its exact text, for a value held and read later (with a Reader of its own).
    ReadResult<std::string_view> capture_value();

    // After the document's value: only white space may follow ("trailing characters").
    ReadResult<void> finish();

private:
    enum class Frame : std::uint8_t { Array, Object };
    struct Level {
        Frame frame;
        bool first = true;     // nothing read inside yet
        bool pending = false;  // an element/member announced whose value was not read yet
        bool colon = false;    // a member name read, its colon not yet
    };
    struct Number;

    ReadResult<void> consume_colon();
    ReadResult<void> start_value();  // consume_colon, and the announced value is now being read
    void skip_ws() noexcept;
    int peek_byte() const noexcept;  // -1 at the end
    ReadResult<void> push(Frame frame, std::size_t extra_depth = 0);
    ReadResult<Number> scan_number();
    // After the opening quote. Decodes into scratch_ (or answers a view of text_ when the
    // string has no escape); only checks when `decode` is false.
    ReadResult<std::string_view> scan_string(bool decode = true);
    ReadResult<void> scan_literal(std::string_view rest);
    ReadResult<void> scan_key();  // after "{" or ",": "\"name\" :"
    ReadError invalid_type_here(
        std::string_view expected);  // describes (and consumes) the scalar found
    ReadError error_at(std::size_t offset, ReadErrorKind kind, std::string_view message) const;
    ReadError error_here(ReadErrorKind kind, std::string_view message) const;  // at position()
    ReadError error_at_next(ReadErrorKind kind,
                            std::string_view message) const;  // at peek_position()
    ReadResult<void> skip(bool counted);
    template <class T>
    ReadResult<T> read_integer(std::string_view expected);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t depth_limit_;
    std::vector<Level> levels_;
    std::string scratch_;
};

// The member names of one record, for matching keys and catching a member named twice.
// At most 64 names; the names must outlive the set (string literals do).
class MemberSet {
public:
    static constexpr std::size_t unknown = static_cast<std::size_t>(-1);

    explicit MemberSet(std::span<const std::string_view> names) noexcept;

    // The index of `key` among the names, or `unknown`. A known key already taken fails
    // with "duplicate field `key`" at the reader's position (just after the name).
    ReadResult<std::size_t> take(const Reader& reader, std::string_view key);
    bool seen(std::size_t index) const noexcept { return (seen_ >> index) & 1U; }
    // Fails with "missing field `name`" at the reader's position for the first of `indices`
    // not taken (call it after the record's closing brace).
    ReadResult<void> require(const Reader& reader,
                             std::initializer_list<std::size_t> indices) const;

private:
    std::span<const std::string_view> names_;
    std::uint64_t seen_ = 0;
};

template <class F>
ReadResult<void> Reader::read_array(std::string_view expected, F&& on_element) {
    if (auto open = begin_array(expected); !open) return open;
    for (;;) {
        auto more = next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return {};
        if (auto r = on_element(); !r) return std::unexpected(std::move(r.error()));
    }
}

template <class F>
ReadResult<std::size_t> Reader::read_positional(std::size_t count, F&& on_element) {
    for (std::size_t i = 0; i < count; ++i) {
        auto more = next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return i;
        if (auto r = on_element(i); !r) return std::unexpected(std::move(r.error()));
    }
    if (auto end = end_array(); !end) return std::unexpected(std::move(end.error()));
    return count;
}

template <class F>
ReadResult<void> Reader::read_object(std::string_view expected, F&& on_member) {
    if (auto open = begin_object(expected); !open) return open;
    for (;;) {
        auto key = next_member();
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) return {};
        // Reading the value may reuse the key's storage, so the callback gets its own copy.
        std::string owned(**key);
        if (auto r = on_member(std::string_view(owned)); !r)
            return std::unexpected(std::move(r.error()));
    }
}

}  // namespace qf::json
