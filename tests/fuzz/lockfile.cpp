// The lockfile parser. A lockfile read, written out again field by field, reads the same.

#include <cstddef>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "fuzz_check.hpp"
#include "lcu/lockfile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = qf::lcu::parse_lockfile(qf::fuzz::as_text(data, size));
    if (!parsed) return 0;
    QF_FUZZ_CHECK(!parsed->password.empty());
    (void)qf::lcu::is_plain_protocol(parsed->protocol);

    const auto text = fmt::format("LeagueClient:{}:{}:{}:{}", parsed->pid, parsed->port,
                                  parsed->password, parsed->protocol);
    const auto again = qf::lcu::parse_lockfile(text);
    QF_FUZZ_CHECK(again.has_value());
    QF_FUZZ_CHECK(*again == *parsed);
    return 0;
}
