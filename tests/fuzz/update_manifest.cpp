// The update manifest, its version and its platform entry's signature: the signature is
// base64 of a minisign signature file. A version that parses ranks equal to itself and above
// its own pre-release.

#include <compare>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "json/read_error.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace up = qf::updater;
    const auto text = qf::fuzz::as_text(data, size);

    auto manifest = up::read_manifest(text, "linux-x86_64");
    if (!manifest) {
        (void)qf::json::describe_read_error(manifest.error());
        return 0;
    }
    if (auto version = up::parse_version(manifest->version)) {
        QF_FUZZ_CHECK(up::compare_versions(*version, *version) == std::strong_ordering::equal);
        if (version->prerelease.empty()) {
            auto earlier = *version;
            earlier.prerelease.push_back("rc");
            QF_FUZZ_CHECK(up::compare_versions(earlier, *version) == std::strong_ordering::less);
        }
    }
    if (manifest->build) {
        if (auto file = up::decode_base64(manifest->build->signature)) {
            if (auto signature = up::parse_signature(*file); !signature)
                (void)up::describe_minisign_error(signature.error());
        }
    }
    return 0;
}
