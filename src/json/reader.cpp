/*
 * A strict, pull-style JSON reader over a borrowed text. Callers step through the document: read_*
 * for scalars, begin_* with next_element, next_member and end_array for containers, and finish at
 * the end. A stack of Level frames records, for each open container, its kind and whether its
 * first item is still due. It also records whether a member's colon is still unread, and whether
 * the current value was left unread; such a value is skipped on the next step. Every error carries
 * a line and a byte column worked out from the offset. Strings are views into the text unless an
 * escape forced decoding into scratch_, which the next decoding scan overwrites.
 */
#include "json/reader.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "text/utf8.hpp"

namespace qf::json {

namespace {

constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_list = "EOF while parsing a list";
constexpr std::string_view eof_object = "EOF while parsing an object";
constexpr std::string_view eof_string = "EOF while parsing a string";

// Only the four JSON white-space bytes count, so a form feed or a non-breaking space is not
// skipped.
constexpr bool is_ws(int b) noexcept { return b == ' ' || b == '\n' || b == '\t' || b == '\r'; }
constexpr bool is_digit(int b) noexcept { return b >= '0' && b <= '9'; }

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The double a JSON number's text stands for; nullopt when it is too large for a double.
// Numbers too small for one read as zero.
std::optional<double> parse_double(std::string_view raw) {
    double value = 0;
    const auto [ptr, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    if (ec == std::errc()) return value;
    // Out of range: decide between overflow and underflow from the decimal exponent of the
    // first significant digit.
    const bool negative = raw.front() == '-';
    // m is the unsigned numeric text. An exponent suffix, if present, is split off into exponent
    // just below.
    std::string_view m = raw.substr(negative ? 1 : 0);
    long long exponent = 0;
    if (const auto e = m.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view t = m.substr(e + 1);
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        // An exponent too long for long long is clamped to plus or minus 2^60, which is far beyond
        // any double's range, so the sign test below still decides correctly.
        if (std::from_chars(t.data(), t.data() + t.size(), exponent).ec != std::errc())
            exponent = t.front() == '-' ? -(1LL << 60) : (1LL << 60);
        m = m.substr(0, e);
    }
    const auto dot = m.find('.');
    const std::string_view whole = m.substr(0, dot);
    const std::string_view frac =
        dot == std::string_view::npos ? std::string_view{} : m.substr(dot + 1);
    long long magnitude = 0;  // decimal exponent of the first significant digit
    if (const auto nz = whole.find_first_not_of('0'); nz != std::string_view::npos) {
        // The first significant digit lies in the whole part, so "123.4" has magnitude 2.
        magnitude = static_cast<long long>(whole.size() - nz) - 1;
    } else if (const auto fz = frac.find_first_not_of('0'); fz != std::string_view::npos) {
        // The first significant digit lies in the fraction, so "0.004" has its first non-zero at
        // index 2 and magnitude -3.
        magnitude = -static_cast<long long>(fz) - 1;
    } else {
        return negative ? -0.0 : 0.0;
    }
    // The sum is the decimal exponent of the value itself. "1e-400" sums to -400 and reads as
    // zero, while "1e400" sums to 400 and gives nullopt.
    if (magnitude + exponent < 0) return negative ? -0.0 : 0.0;
    return std::nullopt;
}

}  // namespace

// raw is the exact slice of the text, sign and exponent included, and it is converted later only
// by whoever needs the value.
struct Reader::Number {
    std::string_view raw;
    bool integer;  // no fraction, no exponent
};

Reader::Reader(std::string_view text, std::size_t depth_limit) noexcept
    : text_(text), depth_limit_(depth_limit) {}

// ---- Positions and errors ----

namespace {

Position position_of(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    const auto last_lf = before.rfind('\n');
    const std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
    const auto lines = static_cast<std::size_t>(
        std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
    return {1 + lines, offset - line_start};
}

}  // namespace

// The column counts the bytes consumed on the current line, which is the 1-based column of the
// last byte read.
Position Reader::position() const { return position_of(text_, pos_); }

// One byte further on, this is the 1-based column of the next unread byte. It is capped at the
// text size so it never points past the end.
Position Reader::peek_position() const {
    return position_of(text_, std::min(text_.size(), pos_ + 1));
}

// Stamps a message-only error, such as one from invalid_type, with the current position.
ReadError Reader::error_here(ReadError error) const {
    const Position p = position();
    error.line = p.line;
    error.column = p.column;
    return error;
}

ReadError Reader::error_at_next(ReadError error) const {
    const Position p = peek_position();
    error.line = p.line;
    error.column = p.column;
    return error;
}

ReadError Reader::error_at(std::size_t offset, ReadErrorKind kind, std::string_view message) const {
    const Position p = position_of(text_, offset);
    return {kind, std::string(message), p.line, p.column};
}

ReadError Reader::error_here(ReadErrorKind kind, std::string_view message) const {
    return error_at(pos_, kind, message);
}

ReadError Reader::error_at_next(ReadErrorKind kind, std::string_view message) const {
    return error_at(std::min(text_.size(), pos_ + 1), kind, message);
}

// ---- Low-level scanning ----

void Reader::skip_ws() noexcept {
    while (pos_ < text_.size() && is_ws(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

int Reader::peek_byte() const noexcept {
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

// After next_member returns a key, the colon is still unread and the colon flag is set. Whichever
// call goes on to read or skip that member's value consumes the colon first. Outside an object, or
// once the colon is consumed, this does nothing.
ReadResult<void> Reader::consume_colon() {
    if (levels_.empty() || !levels_.back().colon) return {};
    skip_ws();
    const int b = peek_byte();
    if (b < 0) return std::unexpected(error_at_next(ReadErrorKind::Eof, eof_object));
    if (b != ':') return std::unexpected(error_at_next(ReadErrorKind::Syntax, "expected `:`"));
    ++pos_;
    levels_.back().colon = false;
    return {};
}

// Clearing pending tells the next next_element or next_member that the value now being read must
// not be skipped again.
ReadResult<void> Reader::start_value() {
    if (auto c = consume_colon(); !c) return c;
    if (!levels_.empty()) levels_.back().pending = false;
    skip_ws();
    return {};
}

// extra_depth counts levels a caller is about to add beyond this one. The check runs before the
// bracket is consumed, so the error points at that bracket. With a depth limit of 128 and 128
// frames already open, another push fails.
ReadResult<void> Reader::push(Frame frame, std::size_t extra_depth) {
    if (levels_.size() + extra_depth + 1 > depth_limit_)
        return std::unexpected(
            error_at_next(ReadErrorKind::RecursionLimit, "recursion limit exceeded"));
    ++pos_;
    levels_.push_back({frame});
    return {};
}

// The caller has already consumed the literal's first letter. A mismatching byte is consumed
// before the error, so the column points at it: "nul!" fails on the "!".
ReadResult<void> Reader::scan_literal(std::string_view rest) {
    for (const char expected : rest) {
        if (pos_ >= text_.size()) return std::unexpected(error_here(ReadErrorKind::Eof, eof_value));
        if (text_[pos_++] != expected)
            return std::unexpected(error_here(ReadErrorKind::Syntax, "expected ident"));
    }
    return {};
}

// Follows the JSON number grammar: an optional minus, then 0 or a digit run that does not start
// with 0, an optional fraction and an optional exponent. A leading plus, a leading point and "-"
// alone all fail.
ReadResult<Reader::Number> Reader::scan_number() {
    const std::size_t start = pos_;
    if (peek_byte() == '-') ++pos_;
    const int first = peek_byte();
    if (first < 0) return std::unexpected(error_here(ReadErrorKind::Eof, eof_value));
    ++pos_;
    // A leading zero may not be followed by a digit, so "01" fails as an invalid number.
    if (first == '0') {
        if (is_digit(peek_byte()))
            return std::unexpected(error_at_next(ReadErrorKind::Syntax, "invalid number"));
    } else if (is_digit(first)) {
        while (is_digit(peek_byte())) ++pos_;
    } else {
        return std::unexpected(error_here(ReadErrorKind::Syntax, "invalid number"));
    }
    bool integer = true;
    // A point needs at least one digit after it, so "1." fails and "1.5" passes.
    if (peek_byte() == '.') {
        integer = false;
        ++pos_;
        const int b = peek_byte();
        if (b < 0) return std::unexpected(error_at_next(ReadErrorKind::Eof, eof_value));
        if (!is_digit(b))
            return std::unexpected(error_at_next(ReadErrorKind::Syntax, "invalid number"));
        while (is_digit(peek_byte())) ++pos_;
    }
    // The exponent takes an optional sign and needs at least one digit. "1e" at the end is EOF,
    // and "1ex" is a syntax error pointing at the x.
    if (const int b = peek_byte(); b == 'e' || b == 'E') {
        integer = false;
        ++pos_;
        if (const int s = peek_byte(); s == '+' || s == '-') ++pos_;
        const int d = peek_byte();
        if (d < 0) return std::unexpected(error_here(ReadErrorKind::Eof, eof_value));
        ++pos_;
        if (!is_digit(d))
            return std::unexpected(error_here(ReadErrorKind::Syntax, "invalid number"));
        while (is_digit(peek_byte())) ++pos_;
    }
    return Number{text_.substr(start, pos_ - start), integer};
}

// The opening quote has already been consumed. Without decode, the string is only validated: the
// result is the raw slice when there were no escapes, and an empty view otherwise. With decode,
// raw runs and decoded escapes are joined in scratch_. Either way pos_ ends just past the closing
// quote.
ReadResult<std::string_view> Reader::scan_string(bool decode) {
    const std::size_t start = pos_;
    bool escaped = false;
    if (decode) scratch_.clear();
    // run marks the start of the raw bytes not yet copied into scratch_. It moves past each escape
    // as that escape is handled.
    std::size_t run = pos_;  // start of the pending raw run (when decoding into scratch_)
    for (;;) {
        if (pos_ >= text_.size())
            return std::unexpected(error_here(ReadErrorKind::Eof, eof_string));
        const auto b = static_cast<unsigned char>(text_[pos_]);
        if (b == '"') {
            std::string_view out;
            // With no escape the result is a view straight into text_, valid for as long as the
            // text is.
            if (!escaped) {
                out = text_.substr(start, pos_ - start);
            } else if (decode) {
                // This view points into scratch_, which the next decoding scan clears, so a caller
                // must copy it (as read_string does) before reading further.
                scratch_.append(text_.substr(run, pos_ - run));
                out = scratch_;
            }
            ++pos_;
            return out;
        }
        // Raw bytes below 0x20, a literal newline included, are rejected inside a string, and the
        // column points at the offending byte.
        if (b < 0x20) {
            ++pos_;
            return std::unexpected(
                error_here(ReadErrorKind::Syntax,
                           "control character (\\u0000-\\u001F) found while parsing a string"));
        }
        // A multi-byte sequence is checked as a whole by decode_front, and the error column points
        // at its first byte.
        if (b >= 0x80) {
            const text::Decoded d = text::decode_front(text_.substr(pos_));
            if (!d.valid)
                return std::unexpected(
                    error_at_next(ReadErrorKind::Syntax, "invalid unicode code point"));
            pos_ += d.length;
            continue;
        }
        if (b != '\\') {
            ++pos_;
            continue;
        }
        // An escape.
        if (decode) {
            // On the first escape, scratch_ is reserved for the raw text so far plus some
            // headroom.
            if (!escaped) scratch_.reserve(pos_ - start + 16);
            scratch_.append(text_.substr(run, pos_ - run));
        }
        escaped = true;
        ++pos_;
        if (pos_ >= text_.size())
            return std::unexpected(error_here(ReadErrorKind::Eof, eof_string));
        const char e = text_[pos_++];
        char simple = 0;
        switch (e) {
            case '"':
                simple = '"';
                break;
            case '\\':
                simple = '\\';
                break;
            case '/':
                simple = '/';
                break;
            case 'b':
                simple = '\b';
                break;
            case 'f':
                simple = '\f';
                break;
            case 'n':
                simple = '\n';
                break;
            case 'r':
                simple = '\r';
                break;
            case 't':
                simple = '\t';
                break;
            case 'u':
                break;
            default:
                return std::unexpected(error_here(ReadErrorKind::Syntax, "invalid escape"));
        }
        if (simple != 0) {
            if (decode) scratch_.push_back(simple);
            run = pos_;
            continue;
        }
        auto hex4 = [&]() -> ReadResult<char32_t> {
            // With fewer than four bytes left, pos_ jumps to the end so that the EOF error points
            // there.
            if (text_.size() - pos_ < 4) {
                pos_ = text_.size();
                return std::unexpected(error_here(ReadErrorKind::Eof, eof_string));
            }
            char32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = hex_value(text_[pos_++]);
                if (h < 0)
                    return std::unexpected(error_here(ReadErrorKind::Syntax, "invalid escape"));
                v = (v << 4) | static_cast<char32_t>(h);
            }
            return v;
        };
        auto unit = hex4();
        if (!unit) return std::unexpected(std::move(unit.error()));
        // A lone surrogate is well-formed JSON (RFC 8259 §8.2); it only cannot become UTF-8,
        // so a string passed over or held unread may carry one.
        if (!decode) {
            run = pos_;
            continue;
        }
        // Surrogates are only checked when decoding, because only decoding has to produce UTF-8.
        char32_t cp = *unit;
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            return std::unexpected(
                error_here(ReadErrorKind::Syntax, "lone trailing surrogate in hex escape"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (text_.size() - pos_ < 2 || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
                return std::unexpected(
                    error_here(ReadErrorKind::Syntax, "lone leading surrogate in hex escape"));
            pos_ += 2;
            auto low = hex4();
            if (!low) return std::unexpected(std::move(low.error()));
            if (*low < 0xDC00 || *low > 0xDFFF)
                return std::unexpected(
                    error_here(ReadErrorKind::Syntax, "lone leading surrogate in hex escape"));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        text::append_utf8(scratch_, cp);
        run = pos_;
    }
}

// Used by skip, which holds no frame for the object it passes over. It validates one key and
// consumes the colon after it, leaving pos_ at the member's value.
ReadResult<void> Reader::scan_key() {
    skip_ws();
    const int b = peek_byte();
    if (b < 0) return std::unexpected(error_at_next(ReadErrorKind::Eof, eof_object));
    if (b != '"')
        return std::unexpected(error_at_next(ReadErrorKind::Syntax, "key must be a string"));
    ++pos_;
    // The key is only validated, so it is never copied or decoded.
    if (auto s = scan_string(false); !s) return std::unexpected(std::move(s.error()));
    skip_ws();
    const int c = peek_byte();
    if (c < 0) return std::unexpected(error_at_next(ReadErrorKind::Eof, eof_object));
    if (c != ':') return std::unexpected(error_at_next(ReadErrorKind::Syntax, "expected `:`"));
    ++pos_;
    return {};
}

// Reads the offending value just far enough to name it in the message. For example, asking for u32
// at true gives "invalid type: boolean `true`, expected u32". A container is named from its
// opening byte without being read. A malformed literal, string or number reports its own syntax
// error instead.
ReadError Reader::invalid_type_here(std::string_view expected) {
    const int b = peek_byte();
    switch (b) {
        case -1:
            return error_at_next(ReadErrorKind::Eof, eof_value);
        case 'n':
            ++pos_;
            if (auto r = scan_literal("ull"); !r) return std::move(r.error());
            return error_here(invalid_type(found::null, expected));
        case 't':
            ++pos_;
            if (auto r = scan_literal("rue"); !r) return std::move(r.error());
            return error_here(invalid_type(found::boolean(true), expected));
        case 'f':
            ++pos_;
            if (auto r = scan_literal("alse"); !r) return std::move(r.error());
            return error_here(invalid_type(found::boolean(false), expected));
        case '"': {
            ++pos_;
            auto s = scan_string();
            if (!s) return std::move(s.error());
            return error_here(invalid_type(found::string(*s), expected));
        }
        case '[':
            return error_here(invalid_type(found::sequence, expected));
        case '{':
            return error_here(invalid_type(found::map, expected));
        default:
            if (b == '-' || is_digit(b)) {
                auto n = scan_number();
                if (!n) return std::move(n.error());
                // An integer is shown with its digits as written, so even one beyond 64 bits is
                // named exactly.
                if (n->integer) return error_here(invalid_type(found::integer(n->raw), expected));
                const auto d = parse_double(n->raw);
                // A float too large for a double, such as 1e400, is reported as "number out of
                // range" rather than as a type mismatch.
                if (!d) return error_here(ReadErrorKind::Syntax, "number out of range");
                return error_here(invalid_type(found::floating(*d), expected));
            }
            // Any other byte, such as } or a comma, cannot start a value.
            return error_at_next(ReadErrorKind::Syntax, "expected value");
    }
}

// ---- Looking ahead ----

ReadResult<Token> Reader::peek() {
    // peek consumes a pending colon but leaves pending set, so the value can still be read, or
    // skipped by the next step. It judges by the first byte alone, so "nul" still gives Null.
    if (auto c = consume_colon(); !c) return std::unexpected(std::move(c.error()));
    skip_ws();
    const int b = peek_byte();
    switch (b) {
        case -1:
            return Token::End;
        case 'n':
            return Token::Null;
        case 't':
            return Token::True;
        case 'f':
            return Token::False;
        case '"':
            return Token::String;
        case '[':
            return Token::Array;
        case '{':
            return Token::Object;
        default:
            return b == '-' || is_digit(b) ? Token::Number : Token::Invalid;
    }
}

// ---- Scalars ----

template <class T>
ReadResult<T> Reader::read_integer(std::string_view expected) {
    // start_value consumes any pending colon and white space, leaving pos_ at the value's first
    // byte.
    if (auto s = start_value(); !s) return std::unexpected(std::move(s.error()));
    const int b = peek_byte();
    if (b != '-' && !is_digit(b)) return std::unexpected(invalid_type_here(expected));
    auto n = scan_number();
    if (!n) return std::unexpected(std::move(n.error()));
    // A number with a fraction or an exponent is refused even when it is whole: 1.0 fails as
    // "floating point `1.0`".
    if (!n->integer) {
        const auto d = parse_double(n->raw);
        if (!d) return std::unexpected(error_here(ReadErrorKind::Syntax, "number out of range"));
        return std::unexpected(error_here(invalid_type(found::floating(*d), expected)));
    }
    const std::string_view raw = n->raw;
    const auto out_of_range = [&] {
        return std::unexpected(error_here(invalid_value(found::integer(raw), expected)));
    };
    // "-0" gives 0 for every type. Any other negative number is out of range for an unsigned type,
    // so "-5" read as u32 gives "invalid value: integer `-5`, expected u32".
    if (raw.front() == '-') {
        std::int64_t v = 0;
        // A value below the int64 range fails here, and one below a smaller signed type's minimum
        // fails on the next check.
        if (std::from_chars(raw.data(), raw.data() + raw.size(), v).ec != std::errc())
            return out_of_range();
        if (v == 0) return T{0};
        if constexpr (std::is_unsigned_v<T>) {
            return out_of_range();
        } else {
            if (v < std::numeric_limits<T>::min()) return out_of_range();
            return static_cast<T>(v);
        }
    }
    std::uint64_t v = 0;
    // 4294967296 read as u32 fails the maximum check, and digits beyond the u64 range fail in
    // from_chars. Both give the same invalid-value message.
    if (std::from_chars(raw.data(), raw.data() + raw.size(), v).ec != std::errc())
        return out_of_range();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return out_of_range();
    return static_cast<T>(v);
}

ReadResult<std::uint32_t> Reader::read_u32(std::string_view expected) {
    return read_integer<std::uint32_t>(expected);
}
ReadResult<std::uint64_t> Reader::read_u64(std::string_view expected) {
    return read_integer<std::uint64_t>(expected);
}
ReadResult<std::int64_t> Reader::read_i64(std::string_view expected) {
    return read_integer<std::int64_t>(expected);
}

// Integers are accepted too. An overflowing number such as 1e400 is a syntax error, and an
// underflowing one such as 1e-400 reads as zero.
ReadResult<double> Reader::read_f64(std::string_view expected) {
    if (auto s = start_value(); !s) return std::unexpected(std::move(s.error()));
    const int b = peek_byte();
    if (b != '-' && !is_digit(b)) return std::unexpected(invalid_type_here(expected));
    auto n = scan_number();
    if (!n) return std::unexpected(std::move(n.error()));
    const auto d = parse_double(n->raw);
    if (!d) return std::unexpected(error_here(ReadErrorKind::Syntax, "number out of range"));
    return *d;
}

ReadResult<bool> Reader::read_bool(std::string_view expected) {
    if (auto s = start_value(); !s) return std::unexpected(std::move(s.error()));
    const int b = peek_byte();
    if (b == 't') {
        ++pos_;
        if (auto r = scan_literal("rue"); !r) return std::unexpected(std::move(r.error()));
        return true;
    }
    if (b == 'f') {
        ++pos_;
        if (auto r = scan_literal("alse"); !r) return std::unexpected(std::move(r.error()));
        return false;
    }
    return std::unexpected(invalid_type_here(expected));
}

// The view follows scan_string's rules: it points into the text, or into scratch_ when the string
// had escapes.
ReadResult<std::string_view> Reader::read_str(std::string_view expected) {
    if (auto s = start_value(); !s) return std::unexpected(std::move(s.error()));
    if (peek_byte() != '"') return std::unexpected(invalid_type_here(expected));
    ++pos_;
    return scan_string();
}

// The copy makes the result independent of scratch_ and of later reads.
ReadResult<std::string> Reader::read_string(std::string_view expected) {
    auto s = read_str(expected);
    if (!s) return std::unexpected(std::move(s.error()));
    return std::string(*s);
}

ReadResult<void> Reader::read_unit(std::string_view expected) {
    if (auto s = start_value(); !s) return s;
    if (peek_byte() != 'n') return std::unexpected(invalid_type_here(expected));
    ++pos_;
    return scan_literal("ull");
}

// Anything other than null gives false and is left unread, so the caller can read it as the type
// it expects.
ReadResult<bool> Reader::take_null() {
    auto t = peek();
    if (!t) return std::unexpected(std::move(t.error()));
    if (*t != Token::Null) return false;
    if (auto r = read_unit(); !r) return std::unexpected(std::move(r.error()));
    return true;
}

// Accepts either "word" or {"word": null} and returns the index of word in words. With words a and
// b, "b" gives 1, and {"c": null} gives "unknown variant `c`, expected `a` or `b`".
ReadResult<std::size_t> Reader::read_variant(std::span<const std::string_view> words) {
    if (auto s = start_value(); !s) return std::unexpected(std::move(s.error()));
    const auto match = [&](std::string_view word) -> ReadResult<std::size_t> {
        const auto it = std::find(words.begin(), words.end(), word);
        if (it == words.end()) return std::unexpected(error_here(unknown_variant(word, words)));
        return static_cast<std::size_t>(it - words.begin());
    };
    const int b = peek_byte();
    if (b == '"') {
        ++pos_;
        auto s = scan_string();
        if (!s) return std::unexpected(std::move(s.error()));
        return match(*s);
    }
    // Anything other than a string or an object cannot name a variant.
    if (b < 0) return std::unexpected(error_at_next(ReadErrorKind::Eof, eof_value));
    if (b != '{') return std::unexpected(error_at_next(ReadErrorKind::Syntax, "expected value"));

    // {"word": null}
    if (auto p = push(Frame::Object); !p) return std::unexpected(std::move(p.error()));
    skip_ws();
    if (peek_byte() != '"') return std::unexpected(invalid_type_here("variant identifier"));
    ++pos_;
    auto key = scan_string();
    if (!key) return std::unexpected(std::move(key.error()));
    auto index = match(*key);
    if (!index) return index;
    // Setting colon lets read_unit's start_value consume the ":" that follows the key.
    levels_.back().colon = true;
    if (auto u = read_unit(); !u) return std::unexpected(std::move(u.error()));
    skip_ws();
    const int c = peek_byte();
    if (c < 0) return std::unexpected(error_here(ReadErrorKind::Eof, eof_object));
    // A second member, or anything else after the null, fails here.
    if (c != '}') return std::unexpected(error_here(ReadErrorKind::Syntax, "expected value"));
    ++pos_;
    // This pops the frame pushed for the braces, so the reader is back in the enclosing container.
    levels_.pop_back();
    return index;
}

// ---- Containers ----

ReadResult<void> Reader::begin_array(std::string_view expected) {
    if (auto s = start_value(); !s) return s;
    if (peek_byte() != '[') return std::unexpected(invalid_type_here(expected));
    // The depth check and the consumption of [ happen inside push.
    return push(Frame::Array);
}

ReadResult<void> Reader::begin_object(std::string_view expected) {
    if (auto s = start_value(); !s) return s;
    if (peek_byte() != '{') return std::unexpected(invalid_type_here(expected));
    return push(Frame::Object);
}

// A record may come as an object of named fields or as an array of fields by position. The
// returned Container tells the caller which kind of stepping to use.
ReadResult<Container> Reader::begin_record(std::string_view expected) {
    if (auto s = start_value(); !s) return std::unexpected(std::move(s.error()));
    const int b = peek_byte();
    if (b != '[' && b != '{') return std::unexpected(invalid_type_here(expected));
    const Frame frame = b == '[' ? Frame::Array : Frame::Object;
    if (auto p = push(frame); !p) return std::unexpected(std::move(p.error()));
    return frame == Frame::Array ? Container::Array : Container::Object;
}

// Call this repeatedly. true means an element starts at pos_; false means the ] was consumed and
// the frame popped. An element left unread is skipped first. "[1,]" fails as a trailing comma, and
// "[1 2]" as "expected `,` or `]`".
ReadResult<bool> Reader::next_element() {
    assert(!levels_.empty() && levels_.back().frame == Frame::Array);
    if (levels_.empty() || levels_.back().frame != Frame::Array)
        return std::unexpected(error_here(custom_error("next_element outside an array")));
    if (levels_.back().pending) {
        if (auto s = skip_value(); !s) return std::unexpected(std::move(s.error()));
    }
    Level& level = levels_.back();
    skip_ws();
    const int b = peek_byte();
    if (b < 0) return std::unexpected(error_at_next(ReadErrorKind::Eof, eof_list));
    if (b == ']') {
        ++pos_;
        levels_.pop_back();
        return false;
    }
    // The first element needs no comma in front of it.
    if (level.first) {
        level.first = false;
    } else if (b == ',') {
        ++pos_;
        skip_ws();
        const int c = peek_byte();
        if (c < 0) return std::unexpected(error_at_next(ReadErrorKind::Eof, eof_value));
        if (c == ']')
            return std::unexpected(error_at_next(ReadErrorKind::Syntax, "trailing comma"));
    } else {
        return std::unexpected(error_at_next(ReadErrorKind::Syntax, "expected `,` or `]`"));
    }
    // pending stays set until the element is read through start_value, so an unread element is
    // skipped on the next call.
    level.pending = true;
    return true;
}

// Returns the next key, or an empty optional once the } is consumed and the frame popped. The
// colon is left unread, and the flag set here makes the value's reader consume it. A key with
// escapes is a view into scratch_ and must be copied before anything else is decoded.
ReadResult<std::optional<std::string_view>> Reader::next_member() {
    assert(!levels_.empty() && levels_.back().frame == Frame::Object);
    if (levels_.empty() || levels_.back().frame != Frame::Object)
        return std::unexpected(error_here(custom_error("next_member outside an object")));
    if (levels_.back().pending) {
        if (auto s = skip_value(); !s) return std::unexpected(std::move(s.error()));
    }
    Level& level = levels_.back();
    skip_ws();
    int b = peek_byte();
    if (b < 0) return std::unexpected(error_at_next(ReadErrorKind::Eof, eof_object));
    if (b == '}') {
        ++pos_;
        levels_.pop_back();
        return std::optional<std::string_view>{};
    }
    if (level.first) {
        level.first = false;
    } else if (b == ',') {
        ++pos_;
        skip_ws();
        b = peek_byte();
    } else {
        return std::unexpected(error_at_next(ReadErrorKind::Syntax, "expected `,` or `}`"));
    }
    // The only way b reaches this point without being checked is after a comma, so reaching the
    // end there is reported as EOF while parsing a value.
    if (b < 0) return std::unexpected(error_at_next(ReadErrorKind::Eof, eof_value));
    if (b == '}') return std::unexpected(error_at_next(ReadErrorKind::Syntax, "trailing comma"));
    if (b != '"')
        return std::unexpected(error_at_next(ReadErrorKind::Syntax, "key must be a string"));
    ++pos_;
    auto key = scan_string();
    if (!key) return std::unexpected(std::move(key.error()));
    level.pending = true;
    level.colon = true;
    return std::optional<std::string_view>{*key};
}

// Closes an array that was read to a fixed number of elements, as the array form of a record is.
// Only ] is accepted here. Any further element is reported as trailing characters, and a comma
// followed by ] as a trailing comma.
ReadResult<void> Reader::end_array() {
    assert(!levels_.empty() && levels_.back().frame == Frame::Array);
    if (levels_.empty() || levels_.back().frame != Frame::Array)
        return std::unexpected(error_here(custom_error("end_array outside an array")));
    skip_ws();
    const int b = peek_byte();
    if (b < 0) return std::unexpected(error_at_next(ReadErrorKind::Eof, eof_list));
    if (b == ']') {
        ++pos_;
        levels_.pop_back();
        return {};
    }
    // A comma after the last element read is consumed only to tell a trailing comma apart from
    // surplus elements.
    if (b == ',' && !levels_.back().first) {
        ++pos_;
        skip_ws();
        if (peek_byte() == ']')
            return std::unexpected(error_at_next(ReadErrorKind::Syntax, "trailing comma"));
    }
    return std::unexpected(error_at_next(ReadErrorKind::TrailingCharacters, "trailing characters"));
}

// ---- Other values ----

ReadResult<void> Reader::skip(bool counted) {
    // Passes over one whole value without recursion. The string open is a stack of the containers
    // still unclosed, so nesting costs only memory.
    if (auto s = start_value(); !s) return s;
    // Open containers of the value being passed over: '[' or '{', one byte per level.
    std::string open;
    for (;;) {
        // A value starts here.
        skip_ws();
        const int b = peek_byte();
        switch (b) {
            case -1:
                return std::unexpected(error_at_next(ReadErrorKind::Eof, eof_value));
            case 'n':
                ++pos_;
                if (auto r = scan_literal("ull"); !r) return r;
                break;
            case 't':
                ++pos_;
                if (auto r = scan_literal("rue"); !r) return r;
                break;
            case 'f':
                ++pos_;
                if (auto r = scan_literal("alse"); !r) return r;
                break;
            case '"': {
                ++pos_;
                if (auto r = scan_string(false); !r) return std::unexpected(std::move(r.error()));
                break;
            }
            case '[':
            case '{': {
                // Only capture_value counts depth. skip_value passes over any nesting, and the
                // open stack lets counted mode measure the inner levels against the frames already
                // open.
                if (counted && levels_.size() + open.size() + 1 > depth_limit_)
                    return std::unexpected(
                        error_at_next(ReadErrorKind::RecursionLimit, "recursion limit exceeded"));
                ++pos_;
                open.push_back(static_cast<char>(b));
                skip_ws();
                const int c = peek_byte();
                // An empty container closes at once, and control then falls through to the "value
                // ended" loop.
                if (c == (b == '[' ? ']' : '}')) {
                    ++pos_;
                    open.pop_back();
                } else if (b == '[') {
                    continue;  // the first element
                } else {
                    // For an object, the first key and its colon are consumed here, and the loop
                    // goes on to read the value.
                    if (auto k = scan_key(); !k) return k;
                    continue;  // the first member's value
                }
                break;
            }
            default:
                if (b == '-' || is_digit(b)) {
                    if (auto n = scan_number(); !n) return std::unexpected(std::move(n.error()));
                    break;
                }
                return std::unexpected(error_at_next(ReadErrorKind::Syntax, "expected value"));
        }
        // A value ended: close containers or move to the next element / member.
        for (;;) {
            if (open.empty()) return {};
            const bool array = open.back() == '[';
            skip_ws();
            const int c = peek_byte();
            if (c < 0)
                return std::unexpected(
                    error_at_next(ReadErrorKind::Eof, array ? eof_list : eof_object));
            if (c == (array ? ']' : '}')) {
                ++pos_;
                open.pop_back();
                continue;
            }
            if (c != ',')
                return std::unexpected(error_at_next(
                    ReadErrorKind::Syntax, array ? "expected `,` or `]`" : "expected `,` or `}`"));
            ++pos_;
            skip_ws();
            const int d = peek_byte();
            if (d == (array ? ']' : '}'))
                return std::unexpected(error_at_next(ReadErrorKind::Syntax, "trailing comma"));
            if (!array) {
                // At the end of the text, scan_key reports EOF while parsing an object.
                if (d >= 0 && d != '"')
                    return std::unexpected(
                        error_at_next(ReadErrorKind::Syntax, "key must be a string"));
                if (auto k = scan_key(); !k) return k;
            }
            break;
        }
    }
}

// Called by next_element and next_member for a value that was left unread.
ReadResult<void> Reader::skip_value() { return skip(false); }

// Returns the value's text exactly as written. At [1, 2] inside {"a":[1, 2]} it gives "[1, 2]"
// with its inner spaces, while the white space before the value is excluded. Unlike skip_value, it
// enforces the depth limit.
ReadResult<std::string_view> Reader::capture_value() {
    if (auto s = start_value(); !s) return std::unexpected(std::move(s.error()));
    const std::size_t start = pos_;
    if (auto s = skip(true); !s) return std::unexpected(std::move(s.error()));
    return text_.substr(start, pos_ - start);
}

// Only white space may follow the last value.
ReadResult<void> Reader::finish() {
    skip_ws();
    if (pos_ < text_.size())
        return std::unexpected(
            error_at_next(ReadErrorKind::TrailingCharacters, "trailing characters"));
    return {};
}

// ---- MemberSet ----

MemberSet::MemberSet(std::span<const std::string_view> names) noexcept : names_(names) {
    // seen_ is a 64-bit mask, one bit for each name.
    assert(names.size() <= 64);
}

// Returns the index of key in names and marks it as seen. A second sighting fails as a duplicate
// field at the reader's position. A name not in the list gives unknown, and the caller decides
// what to do with it.
ReadResult<std::size_t> MemberSet::take(const Reader& reader, std::string_view key) {
    // Stopping at 64 keeps the shift in range even when the assert is compiled out.
    for (std::size_t i = 0; i < names_.size() && i < 64; ++i) {
        if (names_[i] != key) continue;
        if (seen(i)) return std::unexpected(reader.error_here(duplicate_field(key)));
        seen_ |= std::uint64_t{1} << i;
        return i;
    }
    return unknown;
}

// Checks only the indices listed, so other members may stay absent and keep their defaults. The
// error takes the reader's current position, which is wherever the caller stands when it calls
// this.
ReadResult<void> MemberSet::require(const Reader& reader,
                                    std::initializer_list<std::size_t> indices) const {
    for (const std::size_t i : indices)
        if (i < names_.size() && !seen(i))
            return std::unexpected(reader.error_here(missing_field(names_[i])));
    return {};
}

}  // namespace qf::json
