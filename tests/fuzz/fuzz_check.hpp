#pragma once
// What the fuzz targets share: the check of an invariant (a failure aborts, which both the
// fuzzing engine and the replay driver report with the input that caused it), the input as
// text, and whether a written text is valid JSON.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>

#define QF_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace qf::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) noexcept {
    return {reinterpret_cast<const char*>(data), size};
}

// Whether `text` is one valid JSON document, to a parser independent of ours.
inline bool is_json(std::string_view text, const boost::json::parse_options& options = {}) {
    boost::system::error_code ec;
    (void)boost::json::parse(text, ec, {}, options);
    return !ec;
}

}  // namespace qf::fuzz
