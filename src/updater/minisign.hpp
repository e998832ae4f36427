#pragma once
// minisign public keys and signatures, and their check with Ed25519 (OpenSSL).
//
// Key file:       "untrusted comment: …" line, then base64 of "Ed" + key id (8) + key (32).
// Signature file: "untrusted comment: …", base64 of algorithm ("ED": the BLAKE2b-512 hash of the
//                 file is signed, minisign's default; "Ed": the file itself, the legacy form)
//                 + key id (8) + signature (64), "trusted comment: …", and base64 of the global
//                 signature (64) over the signature followed by the trusted comment's text.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qf::updater {

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
    KeyId id{};
    std::array<unsigned char, 32> key{};
};

struct Signature {
    bool prehashed = true;  // "ED"; false for legacy "Ed"
    KeyId key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<unsigned char, 64> global_signature{};
};

enum class MinisignErrorKind {
    MalformedKey,        // detail: what is wrong
    MalformedSignature,  // detail: what is wrong
    KeyMismatch,         // detail: the two key ids
    BadSignature,        // the file does not match its signature
    BadTrustedComment,   // the trusted comment does not match its signature
};

struct MinisignError {
    MinisignErrorKind kind;
    std::string detail;
};

std::string describe_minisign_error(const MinisignError& error);

// The text of a public key file; a lone key line (as minisign -P takes it) is accepted too.
std::expected<PublicKey, MinisignError> parse_public_key(std::string_view text);
// The text of a signature file.
std::expected<Signature, MinisignError> parse_signature(std::string_view text);

// Checks the key id, the signature of `content` and the trusted comment's signature.
std::expected<void, MinisignError> verify(const PublicKey& key, const Signature& signature,
                                          std::span<const unsigned char> content);

// The key id as minisign shows it: the little-endian number in upper-case hex digits.
std::string key_id_text(const KeyId& id);

// Standard base64 with padding; nullopt for anything else (blanks included).
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace qf::updater
