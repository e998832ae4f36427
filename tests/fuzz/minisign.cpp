// minisign key and signature files and base64. A signature that reads is checked against a
// key that did not make it, which must fail without harm; base64 decodes to three bytes per
// four characters, less the padding.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace up = qf::updater;
    const auto text = qf::fuzz::as_text(data, size);

    if (auto key = up::parse_public_key(text); key) {
        (void)up::key_id_text(key->id);
    } else {
        (void)up::describe_minisign_error(key.error());
    }

    if (auto signature = up::parse_signature(text); signature) {
        up::PublicKey other;
        other.id = signature->key_id;
        other.key.fill(0x5a);
        static constexpr std::array<unsigned char, 4> content{'q', 'f', '0', '1'};
        QF_FUZZ_CHECK(!up::verify(other, *signature, content).has_value());
    } else {
        (void)up::describe_minisign_error(signature.error());
    }

    if (auto decoded = up::decode_base64(text)) {
        QF_FUZZ_CHECK(text.size() % 4 == 0);
        const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
        QF_FUZZ_CHECK(decoded->size() == text.size() / 4 * 3 - padding);
    }
    return 0;
}
