#pragma once
// Small helpers of the OP.GG unit tests.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <boost/json.hpp>

#include "json/value_reader.hpp"

namespace qf::opgg::testing {

// JSON text as the answer readers see it (integers normalised); throws on a typo in a test.
inline boost::json::value json_of(std::string_view text) {
    auto value = qf::json::parse_value(text);
    if (!value) throw std::invalid_argument("bad JSON in a test: " + std::string(text));
    return std::move(*value);
}

inline std::string read_fixture(std::string_view name) {
    const std::string path = std::string(QF_FIXTURES) + "/opgg/" + std::string(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline constexpr std::string_view analysis_fixtures[] = {
    "opgg_analysis_jinx_aram_2026-10-18.txt",
    "opgg_analysis_wukong_jungle.txt",
    "opgg_synergies_wukong_support.txt",
};

}  // namespace qf::opgg::testing
