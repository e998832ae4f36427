// The local build file reader.

#include <cstddef>
#include <cstdint>

#include "build_data/riot/build_file.hpp"
#include "fuzz_check.hpp"
#include "json/read_error.hpp"

// The fuzzer's input, as text, goes to the build file parser; a refused file is only checked and
// described, never acted on.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = qf::parse_build_file(qf::fuzz::as_text(data, size));
    if (!file) {
        const auto& e = file.error();
        // A refusal may carry a position; when it does, its line counts from 1, and describing any
        // refusal must not abort.
        QF_FUZZ_CHECK(!e.has_position() || e.line >= 1);
        (void)qf::json::describe_read_error(e);
    }
    return 0;
}
