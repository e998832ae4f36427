/*
 * Turns loosely typed OP.GG JSON values into numbers, counts, rates, texts, id lists and skill
 * slots. Numeric texts go through parse_decimal, which checks the whole grammar itself before
 * calling std::from_chars, so that range errors can become infinity or zero. aliased_number then
 * admits only finite, non-negative values, which the count and rate readers round or rescale.
 * Keyed lookups go through first_alias and member, which give nullptr for non-objects, so callers
 * can chain them without checks.
 */
#include "build_data/opgg/lenient.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include <boost/json.hpp>

#include "build_data/opgg/lenient_detail.hpp"
#include "json/writer.hpp"
#include "text/unicode.hpp"

namespace qf::opgg {
namespace detail {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Where the first significant digit of a decimal text stands, as a power of ten; used only to
// tell an overflowing text from an underflowing one.
long long decimal_magnitude(std::string_view mantissa, long long exponent) noexcept {
    long long integer_digits = 0;
    long long leading_fraction_zeros = 0;
    bool seen_point = false;
    bool seen_significant = false;
    // Integer digits are counted from the first nonzero one; fraction zeros are counted only while
    // no significant digit has appeared.
    for (char c : mantissa) {
        if (c == '.') {
            seen_point = true;
            continue;
        }
        if (!seen_point) {
            if (c != '0' || seen_significant) {
                seen_significant = true;
                ++integer_digits;
            }
        } else if (!seen_significant) {
            if (c == '0')
                ++leading_fraction_zeros;
            else
                seen_significant = true;
        }
    }
    // Examples: "123" gives 2; "0.004" has two leading fraction zeros, so -(2+1) = -3; "1.5" with
    // exponent 400 gives 0+400 = 400.
    const long long position =
        integer_digits > 0 ? integer_digits - 1 : -(leading_fraction_zeros + 1);
    return position + exponent;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view s) noexcept {
    bool negative = false;
    // The sign is removed here and applied again at the end. std::from_chars rejects a leading
    // '+', so "+1.5" is only accepted because of this step.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (text::ascii_iequals(s, "inf") || text::ascii_iequals(s, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    // The sign is not applied here, so "-nan" also gives a positive quiet NaN.
    if (text::ascii_iequals(s, "nan")) return std::numeric_limits<double>::quiet_NaN();

    std::size_t i = 0;
    std::size_t int_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
    std::size_t frac_digits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
    }
    // A lone "." or a bare exponent such as "e5" is rejected; ".5" and "5." are accepted.
    if (int_digits + frac_digits == 0) return std::nullopt;
    const std::size_t mantissa_end = i;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) {
            // Accumulation stops once the exponent reaches a billion, so a long run of exponent
            // digits cannot overflow long long. The value is still far outside the double range,
            // so the magnitude test keeps the right sign.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
            ++i, ++exp_digits;
        }
        if (exp_digits == 0) return std::nullopt;
        if (exp_negative) exponent = -exponent;
    }
    // Any leftover character, such as a second point or trailing whitespace, rejects the text;
    // callers trim before calling.
    if (i != s.size()) return std::nullopt;

    double value = 0;
    const auto r =
        std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // On result_out_of_range, std::from_chars leaves value unmodified, so the magnitude decides
    // the result: "1e400" is at 400 > 0 and gives infinity, while "1e-400" is at -400 and gives
    // 0.0.
    if (r.ec == std::errc::result_out_of_range) {
        value = decimal_magnitude(s.substr(0, mantissa_end), exponent) > 0
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    } else if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    // "-0" comes back as negative zero; lenient_rate clears that later.
    return negative ? -value : value;
}

std::optional<LenientNumber> lenient_number_of(const boost::json::value& value) {
    switch (value.kind()) {
        case boost::json::kind::uint64:
            // Integers above 2^53 can lose precision in the conversion to double.
            return LenientNumber{static_cast<double>(value.get_uint64()), false};
        case boost::json::kind::int64:
            return LenientNumber{static_cast<double>(value.get_int64()), false};
        case boost::json::kind::double_:
            return LenientNumber{value.get_double(), false};
        case boost::json::kind::string: {
            // Trimming happens only before the "%" signs are stripped, so "50%%" reads as 50 with
            // percent set, but "50 %" leaves "50 ", which fails to parse.
            std::string_view s = text::trim(std::string_view(value.get_string()));
            bool percent = false;
            while (s.ends_with('%')) {
                s.remove_suffix(1);
                percent = true;
            }
            const auto number = parse_decimal(s);
            if (!number) return std::nullopt;
            return LenientNumber{*number, percent};
        }
        // Booleans, null, arrays and objects all give absent.
        default:
            return std::nullopt;
    }
}

std::optional<LenientNumber> aliased_number(const boost::json::value& value, Aliases keys) {
    const auto* found = first_alias(value, keys);
    // An explicit null still counts as the alias found, so later aliases are not consulted and the
    // result is absent.
    if (found == nullptr || found->is_null()) return std::nullopt;
    auto number = lenient_number_of(*found);
    // NaN, infinities and negatives stop here, so the saturating conversions downstream only see
    // finite values of zero or more. Negative zero passes because it does not compare below 0.
    if (!number || !std::isfinite(number->value) || number->value < 0) return std::nullopt;
    return number;
}

std::uint64_t saturating_u64(double value) noexcept {
    // 2^64 is exactly representable; everything at or above it saturates.
    constexpr double limit = 18446744073709551616.0;
    // The negated comparison also catches NaN, not only zero and negatives.
    if (!(value > 0)) return 0;
    // Doubles below 2^64 are integers that fit in uint64, so the cast below is defined.
    if (value >= limit) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

std::int64_t saturating_i64(double value) noexcept {
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (std::isnan(value)) return 0;
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    // -2^63 itself is exact and in range. Values in [-2^63, 2^63) are converted by truncating
    // toward zero.
    if (value < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

void append_number_text(std::string& out, const boost::json::value& number) {
    switch (number.kind()) {
        case boost::json::kind::uint64:
            out += std::to_string(number.get_uint64());
            break;
        case boost::json::kind::int64:
            out += std::to_string(number.get_int64());
            break;
        case boost::json::kind::double_:
            json::append_f64(out, number.get_double());
            break;
        // A non-number appends nothing.
        default:
            break;
    }
}

}  // namespace detail

std::optional<double> lenient_number(const boost::json::value& value) {
    // The percent flag is discarded, so "50%" reads as 50.
    return detail::lenient_number_of(value).transform([](auto n) { return n.value; });
}

std::optional<std::uint64_t> lenient_count(const boost::json::value& value, Aliases keys) {
    return detail::aliased_number(value, keys).transform([](auto n) {
        // std::round rounds halves away from zero, so 2.5 gives 3. "1e30" saturates to the largest
        // uint64.
        return detail::saturating_u64(std::round(n.value));
    });
}

std::optional<double> lenient_rate(const boost::json::value& value, Aliases keys) {
    auto number = detail::aliased_number(value, keys);
    if (!number) return std::nullopt;
    double rate = number->value;
    // Examples: "55%" gives 0.55, 55 gives 0.55, 0.55 stays. A plain 1 stays 1 and is read as a
    // whole, while 1.5 becomes 0.015. "150%" and 150 both become 1.5 and are rejected below.
    if (number->percent || rate > 1) rate /= 100;
    if (rate > 1) return std::nullopt;
    // A text "-0" survives the non-negative check as -0.0, and this comparison is true for it.
    if (rate == 0) rate = 0;  // no negative zero
    return rate;
}

std::optional<std::string> lenient_text(const boost::json::value& value, std::string_view key) {
    // Only the exact key is looked up; aliases are not consulted.
    const auto* found = member(&value, key);
    if (found == nullptr) return std::nullopt;
    if (const auto* s = found->if_string()) {
        const auto trimmed = text::trim(std::string_view(*s));
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    if (found->is_number()) {
        std::string out;
        detail::append_number_text(out, *found);
        return out;
    }
    // Booleans, null, arrays and objects give absent.
    return std::nullopt;
}

std::vector<std::uint32_t> lenient_id_list(const boost::json::value& value, std::string_view key) {
    std::vector<std::uint32_t> ids;
    const auto* found = member(&value, key);
    const auto* array = found ? found->if_array() : nullptr;
    // A missing member or a non-array gives an empty list.
    if (array == nullptr) return ids;
    ids.reserve(array->size());
    constexpr std::uint64_t max_id = std::numeric_limits<std::uint32_t>::max();
    for (const auto& element : *array) {
        if (element.is_number() || element.is_string()) {
            const auto number = lenient_number(element);
            // NaN is skipped explicitly; otherwise saturating_i64 would turn it into id 0. Texts
            // pass through lenient_number, so "%" signs are stripped here too.
            if (!number || std::isnan(*number)) continue;
            // Examples: 3.6 gives 4, -0.4 rounds to zero and is kept, -1 is skipped, and
            // 4294967296 is skipped. Infinity saturates to the int64 maximum and fails the range
            // test.
            const auto id = detail::saturating_i64(std::round(*number));
            if (id >= 0 && static_cast<std::uint64_t>(id) <= max_id)
                ids.push_back(static_cast<std::uint32_t>(id));
        } else if (element.is_object()) {
            // Object elements go through the id aliases and are rounded; values above the uint32
            // maximum are skipped.
            const auto id = lenient_count(element, aliases::id);
            if (id && *id <= max_id) ids.push_back(static_cast<std::uint32_t>(*id));
        }
    }
    return ids;
}

std::optional<SkillSlot> skill_slot(std::string_view text) {
    const auto t = text::trim(text);
    // Exactly one character must remain after trimming, so "" and "QQ" give absent.
    if (t.size() != 1) return std::nullopt;
    switch (t.front()) {
        case 'Q':
        case 'q':
        case '1':
            return SkillSlot::Q;
        case 'W':
        case 'w':
        case '2':
            return SkillSlot::W;
        case 'E':
        case 'e':
        case '3':
            return SkillSlot::E;
        case 'R':
        case 'r':
        case '4':
            return SkillSlot::R;
        default:
            return std::nullopt;
    }
}

const boost::json::value* first_alias(const boost::json::value& value, Aliases keys) noexcept {
    const auto* object = value.if_object();
    if (object == nullptr) return nullptr;
    // The order of the alias list sets the precedence when an object holds several of the names.
    for (auto key : keys)
        if (const auto* found = object->if_contains(key)) return found;
    return nullptr;
}

const boost::json::value* member(const boost::json::value* value, std::string_view key) noexcept {
    // Accepting nullptr lets calls nest, as in member(member(...), ...).
    if (value == nullptr) return nullptr;
    const auto* object = value->if_object();
    return object ? object->if_contains(key) : nullptr;
}

std::optional<std::uint64_t> non_negative_integer(const boost::json::value* v) noexcept {
    if (v == nullptr) return std::nullopt;
    if (v->is_uint64()) return v->get_uint64();
    // Doubles are rejected even when they are integral, such as 3.0.
    if (v->is_int64() && v->get_int64() >= 0) return static_cast<std::uint64_t>(v->get_int64());
    return std::nullopt;
}

}  // namespace qf::opgg
