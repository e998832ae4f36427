// The payload notation decoder. A decoded value, written back in the notation (each object as a
// constructor of a class declared for it), must decode to the same value.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "build_data/opgg/payload.hpp"
#include "fuzz_check.hpp"
#include "text/unicode.hpp"

namespace {

// Writes `v` in the notation; false when it holds something the notation cannot carry (a key
// that a declaration line would not keep as it is, a number that is not finite).
class Encoder {
public:
    bool encode(const boost::json::value& v) {
        if (!value(v)) return false;
        text_ = declarations_ + value_;
        return true;
    }
    const std::string& text() const noexcept { return text_; }

private:
    bool value(const boost::json::value& v) {
        switch (v.kind()) {
            case boost::json::kind::null:
                value_ += "None";
                return true;
            case boost::json::kind::bool_:
                value_ += v.get_bool() ? "True" : "False";
                return true;
            case boost::json::kind::uint64:
                value_ += std::to_string(v.get_uint64());
                return true;
            case boost::json::kind::int64:
                value_ += std::to_string(v.get_int64());
                return true;
            case boost::json::kind::double_:
                return number(v.get_double());
            case boost::json::kind::string:
                string(v.get_string());
                return true;
            case boost::json::kind::array: {
                value_ += '[';
                for (const auto& e : v.get_array()) {
                    if (!value(e)) return false;
                    value_ += ", ";
                }
                value_ += ']';
                return true;
            }
            case boost::json::kind::object:
                return object(v.get_object());
        }
        return false;
    }

    bool number(double d) {
        if (!std::isfinite(d)) return false;
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        std::string_view digits(buf, static_cast<std::size_t>(r.ptr - buf));
        value_ += digits;
        // A double must stay a double: give it a fraction when it has neither one nor an
        // exponent.
        if (digits.find_first_of(".e") == std::string_view::npos) value_ += ".0";
        return true;
    }

    void string(std::string_view s) {
        value_ += '"';
        for (const char c : s) {
            switch (c) {
                case '"':
                    value_ += "\\\"";
                    break;
                case '\\':
                    value_ += "\\\\";
                    break;
                case '\n':
                    value_ += "\\n";
                    break;
                case '\r':
                    value_ += "\\r";
                    break;
                case '\t':
                    value_ += "\\t";
                    break;
                default:
                    value_ += c;
            }
        }
        value_ += '"';
    }

    bool object(const boost::json::object& o) {
        const std::string name = "C" + std::to_string(classes_++);
        std::string line = "class " + name + ":";
        for (const auto& m : o) {
            const std::string_view key = m.key();
            if (key.empty() || key.find_first_of(",\n") != std::string_view::npos ||
                qf::text::trim(key) != key)
                return false;
            line += ' ';
            line += key;
            line += ',';
        }
        declarations_ += line + "\n";
        value_ += name + "(";
        for (const auto& m : o) {
            if (!value(m.value())) return false;
            value_ += ", ";
        }
        value_ += ')';
        return true;
    }

    std::string declarations_;
    std::string value_;
    std::string text_;
    std::size_t classes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = qf::opgg::decode_payload(qf::fuzz::as_text(data, size));
    if (!decoded) return 0;

    Encoder encoder;
    if (!encoder.encode(*decoded)) return 0;
    const auto again = qf::opgg::decode_payload(encoder.text());
    QF_FUZZ_CHECK(again.has_value());
    QF_FUZZ_CHECK(*again == *decoded);
    return 0;
}
