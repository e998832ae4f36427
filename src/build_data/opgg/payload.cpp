/*
 * Decodes a compact text notation into a boost::json value. decode_payload first splits the text
 * into lines: "class Name: a, b" lines fill a ClassTable with field lists, and every other
 * non-blank line is trimmed and appended, without separator, to one value text. Parser then reads
 * exactly one value from it by recursive descent: quoted strings, JSON-grammar numbers, bracketed
 * lists, bare words and Name(args) calls, which become objects keyed by Name's fields. Elements of
 * open lists and calls wait on one shared stack until their closing bracket, and the whole tree is
 * allocated from one monotonic arena.
 */
#include "build_data/opgg/payload.hpp"

#include <charconv>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unicode/uchar.h>
#include <boost/json.hpp>

#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace qf::opgg {
namespace {

// The declared classes by name; a later declaration of a name replaces the earlier one. A
// payload may declare any number of them, so a lookup must not grow with their count, and the
// table lives in one arena rather than costing allocations per class.
class ClassTable {
public:
    using Fields = std::pmr::vector<std::string_view>;

    // The field list of a new declaration of `name`, empty, to be filled in order.
    Fields& declare(std::string_view name) {
        // operator[] inserts an empty list for a new name and clear empties an existing one, so a
        // redeclaration starts over. Keys and fields are views into the payload text, which must
        // outlive the table.
        Fields& fields = classes_[name];
        fields.clear();
        return fields;
    }
    const Fields* find(std::string_view name) const noexcept {
        const auto it = classes_.find(name);
        return it == classes_.end() ? nullptr : &it->second;
    }

private:
    // Declared before classes_ so it is built first and destroyed last; the field vectors allocate
    // from it too, as pmr containers pass their resource on to their elements.
    std::pmr::monotonic_buffer_resource arena_;
    std::pmr::unordered_map<std::string_view, Fields> classes_{&arena_};
};

bool is_ascii_digit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }
bool is_ascii_letter(unsigned char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_alphabetic(char32_t c) noexcept { return u_isUAlphabetic(static_cast<UChar32>(c)); }

// The general categories of numbers (Nd, Nl, No).
bool is_numeric(char32_t c) noexcept {
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

class Parser {
public:
    Parser(std::string_view text, const ClassTable& classes, boost::json::storage_ptr storage)
        : s_(text), classes_(classes), storage_(std::move(storage)) {}

    // The first character picks the form; '+', '{', ',' and any other start fail, and a non-ASCII
    // character starts a word only when it is alphabetic.
    bool value(boost::json::value& out) {
        skip_white_space();
        if (at_end()) return false;
        const auto c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"') return string(out);
        if (c == '-' || is_ascii_digit(c)) return number(out);
        if (c == '[') return list(out);
        if (c == '_' || is_ascii_letter(c)) return name(out);
        if (c >= 0x80 && is_alphabetic(text::decode_front(s_.substr(pos_)).code_point))
            return name(out);
        return false;
    }

    // Whitespace is ASCII space and 0x09 to 0x0D, plus any non-ASCII character
    // text::is_white_space accepts.
    void skip_white_space() noexcept {
        while (pos_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
                ++pos_;
            } else if (c >= 0x80) {
                const auto d = text::decode_front(s_.substr(pos_));
                if (!text::is_white_space(d.code_point)) return;
                pos_ += d.length;
            } else {
                return;
            }
        }
    }

    bool at_end() const noexcept { return pos_ >= s_.size(); }

private:
    // Only \n, \r and \t are translated; any other escaped character stands for itself, so "a\qb"
    // reads as aqb and \" as a quote. A missing closing quote or a backslash as the last byte
    // fails.
    bool string(boost::json::value& out) {
        ++pos_;  // the opening quote
        boost::json::string& text = out.emplace_string();
        for (;;) {
            std::size_t stop = pos_;
            while (stop < s_.size() && s_[stop] != '"' && s_[stop] != '\\') ++stop;
            if (stop == s_.size()) return false;
            text.append(s_.substr(pos_, stop - pos_));
            pos_ = stop + 1;
            if (s_[stop] == '"') return true;
            if (pos_ >= s_.size()) return false;
            switch (s_[pos_]) {
                case 'n':
                    text.push_back('\n');
                    ++pos_;
                    break;
                case 'r':
                    text.push_back('\r');
                    ++pos_;
                    break;
                case 't':
                    text.push_back('\t');
                    ++pos_;
                    break;
                default: {
                    // Any other character stands for itself, a multi-byte one whole.
                    const auto d = text::decode_front(s_.substr(pos_));
                    text.append(s_.substr(pos_, d.length));
                    pos_ += d.length;
                }
            }
        }
    }

    bool number(boost::json::value& out) {
        const std::size_t start = pos_;
        // The run is taken greedily and must then be one whole number, so "1-2" fails rather than
        // reading 1 and leaving "-2".
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (is_ascii_digit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' ||
                c == '+' || c == '-')
                ++pos_;
            else
                break;
        }
        return number_value(s_.substr(start, pos_ - start), out);
    }

    // The run must be exactly one number of the JSON grammar (RFC 8259).
    static bool number_value(std::string_view run, boost::json::value& out) {
        std::size_t i = 0;
        const bool negative = i < run.size() && run[i] == '-';
        if (negative) ++i;
        const auto digits = [&] {
            const std::size_t from = i;
            while (i < run.size() && is_ascii_digit(static_cast<unsigned char>(run[i]))) ++i;
            return i - from;
        };
        if (i >= run.size()) return false;
        // A leading zero must stand alone: "0.5" passes, while "012" fails at the final length
        // check.
        if (run[i] == '0') {
            ++i;
        } else if (digits() == 0) {
            return false;
        }
        bool integer = true;
        if (i < run.size() && run[i] == '.') {
            ++i;
            if (digits() == 0) return false;
            integer = false;
        }
        if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
            ++i;
            if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
            if (digits() == 0) return false;
            integer = false;
        }
        if (i != run.size()) return false;

        const char* first = run.data();
        const char* last = run.data() + run.size();
        // The integer's sign decides the stored type: "5" becomes the unsigned 5 and "-5" the
        // signed -5.
        if (integer && !negative) {
            std::uint64_t u = 0;
            if (auto r = std::from_chars(first, last, u); r.ec == std::errc{} && r.ptr == last) {
                out = u;
                return true;
            }
        } else if (integer) {
            std::int64_t n = 0;
            if (auto r = std::from_chars(first, last, n); r.ec == std::errc{} && r.ptr == last) {
                if (n == 0)
                    out = std::uint64_t{0};  // "-0" is zero like any other
                else
                    out = n;
                return true;
            }
        } else {
            double d = 0;
            if (auto r = std::from_chars(first, last, d); r.ec == std::errc{} && r.ptr == last) {
                out = d;
                return true;
            }
        }
        // Integers beyond 64 bits and floats beyond the double range: as the JSON reader
        // reads them (a double, infinity or zero).
        boost::system::error_code ec;
        auto v = boost::json::parse(run, ec);
        if (ec || !v.is_number()) return false;
        out = std::move(v);
        return true;
    }

    bool list(boost::json::value& out) {
        ++pos_;  // "["
        const std::size_t base = stack_.size();
        if (!elements(']')) return false;
        move_to_array(base, out);
        return true;
    }

    // List elements or constructor arguments up to `close`, pushed on the stack: commas
    // optional, one trailing comma allowed, a comma where a value belongs fails.
    bool elements(char close) {
        // The count is not restored on failure, since every failure ends the whole decode.
        if (++depth_ > payload_depth_limit) return false;
        for (;;) {
            skip_white_space();
            if (at_end()) return false;
            if (s_[pos_] == close) {
                ++pos_;
                --depth_;
                return true;
            }
            // Into a local first: reading nested values grows the stack.
            boost::json::value item(storage_);
            if (!value(item)) return false;
            stack_.push_back(std::move(item));
            skip_white_space();
            // Because the comma is optional, "[1 2]" equals "[1,2]" and "[1,]" is accepted, while
            // "[1,,2]" fails when the second comma is read as a value.
            if (pos_ < s_.size() && s_[pos_] == ',') ++pos_;
        }
    }

    bool name(boost::json::value& out) {
        const std::size_t start = pos_;
        while (pos_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '_' || is_ascii_letter(c) || is_ascii_digit(c)) {
                ++pos_;
            } else if (c >= 0x80) {
                const auto d = text::decode_front(s_.substr(pos_));
                if (!is_alphabetic(d.code_point) && !is_numeric(d.code_point)) break;
                pos_ += d.length;
            } else {
                break;
            }
        }
        const auto word = s_.substr(start, pos_ - start);
        // A call needs "(" right after the word; "P (1)" reads P as a word and then fails on "(".
        if (pos_ < s_.size() && s_[pos_] == '(') {
            ++pos_;
            return constructor(word, out);
        }
        // Only these six spellings are keywords; "NULL" or "TRUE" stay strings.
        if (word == "null" || word == "None")
            out = nullptr;
        else if (word == "true" || word == "True")
            out = true;
        else if (word == "false" || word == "False")
            out = false;
        else
            out.emplace_string().assign(word);
        return true;
    }

    bool constructor(std::string_view class_name, boost::json::value& out) {
        const std::size_t base = stack_.size();
        if (!elements(')')) return false;
        const auto first = stack_.begin() + static_cast<std::ptrdiff_t>(base);
        const std::size_t count = stack_.size() - base;
        const auto* fields = classes_.find(class_name);
        // With class P: x, y declared, "P(1)" gives {"x":1}, "P(1,2,3)" gives [1,2,3], and an
        // undeclared "Q(1)" gives [1].
        if (fields == nullptr || count > fields->size()) {
            move_to_array(base, out);
            return true;
        }
        auto& record = out.emplace_object();
        record.reserve(count);
        for (std::size_t i = 0; i < count; ++i)  // a repeated field: the later argument wins
            record.insert_or_assign((*fields)[i], std::move(first[static_cast<std::ptrdiff_t>(i)]));
        // Drops the moved-from arguments so the stack again ends at this call's base.
        stack_.resize(base);
        return true;
    }

    // The values on the stack from `base` on become the array `out`.
    void move_to_array(std::size_t base, boost::json::value& out) {
        auto& array = out.emplace_array();
        array.reserve(stack_.size() - base);
        for (std::size_t i = base; i < stack_.size(); ++i) array.push_back(std::move(stack_[i]));
        stack_.resize(base);
    }

    // A view of the joined value text, which decode_payload keeps alive for the parser's life.
    std::string_view s_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    const ClassTable& classes_;
    boost::json::storage_ptr storage_;
    // Elements of the lists and calls being read, innermost last.
    std::vector<boost::json::value> stack_;
};

// The space is required, so a value line starting with "classic" is not taken for a declaration.
bool starts_with_class(std::string_view line) noexcept { return line.starts_with("class "); }

}  // namespace

std::optional<boost::json::value> decode_payload(std::string_view text) {
    std::string repaired;
    // repaired holds the replacement text and must live as long as the class table's views into
    // it.
    if (!text::is_valid_utf8(text)) {
        repaired = text::decode_lossy(text);
        text = repaired;
    }

    ClassTable classes;
    std::string value_text;
    value_text.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // Line breaks and each line's outer whitespace vanish when joined: lines "[x" and "y]"
        // become "[xy]", one list holding the word xy.
        const auto line = text::trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;

        const auto colon = line.find(':');
        // A line starting with "class " but lacking a colon is value text, not a declaration.
        if (starts_with_class(line) && colon != std::string_view::npos) {
            // Empty pieces between commas are skipped: "class P: a, , b" declares the fields a and
            // b.
            auto& fields = classes.declare(text::trim(line.substr(6, colon - 6)));
            auto rest = line.substr(colon + 1);
            for (;;) {
                const auto comma = rest.find(',');
                const auto piece = text::trim(rest.substr(0, comma));
                if (!piece.empty()) fields.push_back(piece);
                if (comma == std::string_view::npos) break;
                rest = rest.substr(comma + 1);
            }
        } else {
            value_text.append(line);
        }
    }
    // A payload of only declarations and blank lines decodes to nothing.
    if (value_text.empty()) return std::nullopt;

    // One arena for the whole result: the tree is built and dropped as a whole.
    auto storage = boost::json::make_shared_resource<boost::json::monotonic_resource>();
    Parser parser(value_text, classes, storage);
    boost::json::value result(storage);
    if (!parser.value(result)) return std::nullopt;
    parser.skip_white_space();
    // Exactly one value must fill the text: "[1][2]" fails on the second list.
    if (!parser.at_end()) return std::nullopt;
    return result;
}

}  // namespace qf::opgg
