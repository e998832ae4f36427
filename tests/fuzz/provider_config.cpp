// "providers.json": the strict reader of the configuration, and the request time-out a read
// configuration gives, which must stay at least a second and must not overflow a deadline.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "build_data/provider_config.hpp"
#include "fuzz_check.hpp"
#include "json/read_error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto config = qf::read_provider_config(qf::fuzz::as_text(data, size));
    if (!config) {
        (void)qf::json::describe_read_error(config.error());
        return 0;
    }
    (void)qf::provider_kind_word(config->provider);
    const auto timeout = qf::opgg_request_timeout(config->opgg);
    QF_FUZZ_CHECK(timeout >= std::chrono::seconds(1));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QF_FUZZ_CHECK(deadline > std::chrono::steady_clock::time_point{});
    return 0;
}
