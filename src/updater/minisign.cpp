/*
 * Reads minisign public key and signature files and checks a file against them with OpenSSL's
 * Ed25519. Text is split by lines_of and decoded by decode_base64, and fixed byte offsets are
 * copied out into a PublicKey or a Signature. verify then compares the key ids, checks the file's
 * signature (over its BLAKE2b-512 hash when prehashed, else over the raw bytes) and last the
 * global signature over signature and trusted comment. Every failure is a MinisignError whose kind
 * describe_minisign_error turns into text.
 */
#include "updater/minisign.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

namespace qf::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Maps a character of the standard base64 alphabet to its 6-bit value, 'a' giving 26 and '9'
// giving 61; anything else, '=' included, gives -1, so decode_base64 must handle padding before
// calling this.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The lines of a file, each without its line end ("\n" or "\r\n"); a last empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        // Strips a carriage return so that CRLF files split exactly as LF files do.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // Without a newline the piece was the rest of the text; a final "\n" instead leaves the
        // text empty and ends the loop, so "a\nb\n" gives {"a", "b"} while "a\n\nb" keeps its
        // middle empty line.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// Copies exactly N bytes from the start of `bytes`; the caller must pass at least N, which the
// size checks on the decoded key (42), signature (74) and global signature (64) ensure.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& out, std::string_view bytes) {
    std::copy_n(reinterpret_cast<const unsigned char*>(bytes.data()), N, out.begin());
}

// Builds a key from the raw 32 bytes and runs a one-shot EVP_DigestVerify with no digest, as
// Ed25519 requires; any OpenSSL failure yields false, so an unusable key reads as a signature that
// does not match.
bool ed25519_verify(const std::array<unsigned char, 32>& key, std::span<const unsigned char> sig,
                    std::span<const unsigned char> message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
        &EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), message.data(), message.size()) == 1;
}

// One-shot 64-byte digest; nullopt when OpenSSL fails or reports another length, which verify
// counts as a bad signature.
std::optional<std::array<unsigned char, 64>> blake2b512(std::span<const unsigned char> content) {
    std::array<unsigned char, 64> out{};
    unsigned int size = 0;
    if (EVP_Digest(content.data(), content.size(), out.data(), &size, EVP_blake2b512(), nullptr) !=
            1 ||
        size != out.size())
        return std::nullopt;
    return out;
}

MinisignError malformed_signature(std::string detail) {
    return {MinisignErrorKind::MalformedSignature, std::move(detail)};
}

}  // namespace

std::string describe_minisign_error(const MinisignError& error) {
    switch (error.kind) {
        case MinisignErrorKind::MalformedKey:
            return fmt::format("not a minisign public key: {}", error.detail);
        case MinisignErrorKind::MalformedSignature:
            return fmt::format("not a minisign signature: {}", error.detail);
        case MinisignErrorKind::KeyMismatch:
            return fmt::format("the signature was made with another key ({})", error.detail);
        case MinisignErrorKind::BadSignature:
            return "the signature does not match the file";
        case MinisignErrorKind::BadTrustedComment:
            return "the signature of the trusted comment does not match it";
    }
    // Reached only for a value outside the enumerators, since the switch has no default.
    return "minisign error";
}

// Each group of four characters gives 24 bits and so three bytes, less one per '='. "TWE=" gives
// 19, 22 and 4 with one pad, bits 0x4D6100, and so the two bytes "Ma".
std::optional<std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // '=' counts only in the last group and only in its third or fourth place.
            if (c == '=' && last && j >= 2) {
                ++pad;
                v[j] = 0;
                continue;
            }
            // Once padding has started, any further non-'=' character rejects the text, so "ab=c"
            // fails.
            if (pad > 0) return std::nullopt;  // data after padding
            v[j] = base64_value(c);
            if (v[j] < 0) return std::nullopt;
        }
        const unsigned bits = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) |
                              (unsigned(v[2]) << 6) | unsigned(v[3]);
        out.push_back(static_cast<char>((bits >> 16) & 0xFF));
        if (pad < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(bits & 0xFF));
    }
    return out;
}

// Reads the eight bytes as a little-endian number, the last byte ending up highest: bytes 01 02
// and six zeros give 0x0201, printed "201" with no leading zeros.
std::string key_id_text(const KeyId& id) {
    std::uint64_t value = 0;
    for (auto it = id.rbegin(); it != id.rend(); ++it) value = (value << 8) | *it;
    return fmt::format("{:X}", value);
}

std::expected<PublicKey, MinisignError> parse_public_key(std::string_view text) {
    auto lines = lines_of(text);
    std::size_t at = 0;
    // The untrusted comment line is optional; with it, the key is the second line.
    if (!lines.empty() && lines[0].starts_with(untrusted_prefix)) at = 1;
    if (at >= lines.size())
        return std::unexpected(MinisignError{MinisignErrorKind::MalformedKey, "no key line"});
    for (std::size_t extra = at + 1; extra < lines.size(); ++extra)
        if (!lines[extra].empty())
            return std::unexpected(
                MinisignError{MinisignErrorKind::MalformedKey, "text after the key line"});
    const auto bytes = decode_base64(lines[at]);
    if (!bytes)
        return std::unexpected(
            MinisignError{MinisignErrorKind::MalformedKey, "the key line is not base64"});
    // 42 bytes: the algorithm "Ed" (2), the key id (8) and the Ed25519 key (32).
    if (bytes->size() != 42)
        return std::unexpected(MinisignError{MinisignErrorKind::MalformedKey,
                                             fmt::format("{} bytes instead of 42", bytes->size())});
    if (bytes->substr(0, 2) != "Ed")
        return std::unexpected(
            MinisignError{MinisignErrorKind::MalformedKey, "not an Ed25519 key"});
    PublicKey key;
    copy_into(key.id, std::string_view(*bytes).substr(2, 8));
    copy_into(key.key, std::string_view(*bytes).substr(10, 32));
    return key;
}

std::expected<Signature, MinisignError> parse_signature(std::string_view text) {
    auto lines = lines_of(text);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.size() != 4) return std::unexpected(malformed_signature("not four lines"));
    if (!lines[0].starts_with(untrusted_prefix))
        return std::unexpected(malformed_signature("no untrusted comment"));
    if (!lines[2].starts_with(trusted_prefix))
        return std::unexpected(malformed_signature("no trusted comment"));
    const auto sig = decode_base64(lines[1]);
    // 74 bytes: the algorithm (2), the key id (8) and the signature (64).
    if (!sig || sig->size() != 74)
        return std::unexpected(malformed_signature("the signature line is not 74 bytes of base64"));
    const auto global = decode_base64(lines[3]);
    if (!global || global->size() != 64)
        return std::unexpected(
            malformed_signature("the global signature is not 64 bytes of base64"));
    Signature out;
    const auto algorithm = sig->substr(0, 2);
    if (algorithm == "ED")
        out.prehashed = true;
    else if (algorithm == "Ed")
        out.prehashed = false;
    else
        return std::unexpected(malformed_signature("an unknown signature algorithm"));
    copy_into(out.key_id, std::string_view(*sig).substr(2, 8));
    copy_into(out.signature, std::string_view(*sig).substr(10, 64));
    // Keeps everything after the prefix, trailing spaces included, because the global signature
    // covers exactly this text.
    out.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    copy_into(out.global_signature, *global);
    return out;
}

std::expected<void, MinisignError> verify(const PublicKey& key, const Signature& signature,
                                          std::span<const unsigned char> content) {
    // Compared before any cryptography, so a signature made with another key reports KeyMismatch
    // rather than BadSignature.
    if (signature.key_id != key.id) {
        return std::unexpected(
            MinisignError{MinisignErrorKind::KeyMismatch,
                          fmt::format("key id {}, expected {}", key_id_text(signature.key_id),
                                      key_id_text(key.id))});
    }
    bool good = false;
    if (signature.prehashed) {
        const auto hash = blake2b512(content);
        good = hash && ed25519_verify(key.key, signature.signature, *hash);
    } else {
        good = ed25519_verify(key.key, signature.signature, content);
    }
    if (!good) return std::unexpected(MinisignError{MinisignErrorKind::BadSignature, {}});

    // The global signature's message is the 64 signature bytes followed directly by the trusted
    // comment's text, with no separator; it is checked only after the file's signature passed.
    std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (!ed25519_verify(key.key, signature.global_signature, global))
        return std::unexpected(MinisignError{MinisignErrorKind::BadTrustedComment, {}});
    return {};
}

}  // namespace qf::updater
