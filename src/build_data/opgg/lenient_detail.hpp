#pragma once
// Internal pieces of the lenient readers, shared by the record readers and the mapping.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "build_data/opgg/lenient.hpp"

namespace qf::opgg::detail {

struct LenientNumber {
    double value = 0;
    bool percent = false;  // at least one "%" was removed from a text
};

// A decimal floating-point text as a whole: sign, digits with an optional point, exponent;
// inf, infinity and nan in any case. Out of the double range: infinity or zero.
std::optional<double> parse_decimal(std::string_view text) noexcept;

std::optional<LenientNumber> lenient_number_of(const boost::json::value& value);

// The member under the first alias present, when it is a finite, non-negative number.
std::optional<LenientNumber> aliased_number(const boost::json::value& value, Aliases keys);

std::uint64_t saturating_u64(double value) noexcept;  // NaN and negatives give 0
std::int64_t saturating_i64(double value) noexcept;   // NaN gives 0

// The JSON text of a number: integers in decimal, floats in the writer's shortest form.
void append_number_text(std::string& out, const boost::json::value& number);

}  // namespace qf::opgg::detail
