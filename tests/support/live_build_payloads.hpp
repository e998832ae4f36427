#pragma once
// "live:build" payloads as the loop tests expect them in events.

#include <string_view>

#include <boost/json/value.hpp>

namespace qf::test {

// The payload of a lookup that failed with `error`.
inline boost::json::value failed_build(std::string_view key, std::string_view position,
                                       std::string_view error) {
    return {{"championKey", key},
            {"position", position},
            {"inferredRole", false},
            {"lookup", nullptr},
            {"error", error}};
}

}  // namespace qf::test
