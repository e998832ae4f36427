/*
 * Writes compact JSON into a string owned by Writer. Object and Array borrow a Writer, write their
 * opening bracket on construction, and keep a flag so that a comma goes before every member or
 * element except the first. Callers write exactly one value after each key() or next() and call
 * end() themselves, in nesting order.
 */
#include "json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qf::json {

// Unescaped bytes are copied in runs: run marks where the pending run starts, and each byte that
// needs an escape flushes that run first. Bytes from 0x80 upward pass unchanged, so UTF-8 text is
// kept as is.
void append_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;  // start of the pending unescaped run
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Read as unsigned char so that bytes of 0x80 and above are not taken for control
        // characters.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
    }
    out.append(text.substr(run));
    out.push_back('"');
}

// Worked examples: 1234.5 gives "1.2345e+03", digits 12345, exponent 3 and whole 4, so the output
// is 1234.5. 0.00015 has exponent -4, giving "0.", three zeros and 15. 1e16 has exponent 16 and
// takes the exponent form 1e+16.
void append_f64(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // Zero is handled first because scientific to_chars would give 0e+00; signbit keeps negative
    // zero as -0.0.
    if (value == 0.0) {
        out.append(std::signbit(value) ? "-0.0" : "0.0");
        return;
    }
    // Shortest round-trip digits in scientific form: "-d.ddde±x".
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const auto e_pos = sci.find('e');
    std::string digits;
    digits.push_back(sci[0]);
    if (e_pos > 1) digits.append(sci.substr(2, e_pos - 2));
    int exponent = 0;
    // A leading plus is skipped because from_chars does not accept one.
    std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+'), sci.data() + sci.size(),
                    exponent);

    if (exponent >= -5 && exponent <= 15) {
        if (exponent < 0) {
            out.append("0.");
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(digits);
            return;
        }
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        // Whole numbers are padded with zeros and given .0; for example, 100 has digits 1 and
        // whole 3, so the output is 100.0.
        if (digits.size() <= whole) {
            out.append(digits);
            out.append(whole - digits.size(), '0');
            out.append(".0");
        } else {
            out.append(digits, 0, whole);
            out.push_back('.');
            out.append(digits, whole);
        }
        return;
    }
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    out.append(std::to_string(std::abs(exponent)));
}

void Writer::string(std::string_view text) { append_string(out_, text); }

void Writer::u64(std::uint64_t value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, res.ptr);
}

void Writer::i64(std::int64_t value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, res.ptr);
}

void Writer::f64(double value) { append_f64(out_, value); }

// has_member_ puts the comma before every key except the first.
Writer& Object::key(std::string_view name) {
    if (has_member_) w_.raw(",");
    has_member_ = true;
    w_.string(name);
    w_.raw(":");
    return w_;
}

Writer& Array::next() {
    if (has_element_) w_.raw(",");
    has_element_ = true;
    return w_;
}

}  // namespace qf::json
