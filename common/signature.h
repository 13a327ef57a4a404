// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lanxing {

// Ed25519 signatures of release files: keys are kept as the raw 32-byte
// public key (shown as hex) and a PEM private key; a signature is 64 raw bytes.
constexpr std::size_t kEd25519PublicKeySize = 32;
constexpr std::size_t kEd25519SignatureSize = 64;

// Lower-case hex, two digits per byte.
std::string bytesToHex(std::string_view bytes);
// The raw key from exactly 64 hex digits (either case); nothing otherwise.
std::optional<std::string> ed25519PublicKeyFromHex(std::string_view hex);

// True only when `signature` is a valid signature of `message` by `publicKey`.
bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

struct Ed25519KeyPair {
    std::string privateKeyPem;
    std::string publicKey; // raw 32 bytes
};
std::optional<Ed25519KeyPair> generateEd25519KeyPair();
// Signs with a PEM private key; nothing when the key is not an Ed25519 key.
std::optional<std::string> signEd25519(std::string_view privateKeyPem, std::string_view message);
// The raw public key that belongs to a PEM private key.
std::optional<std::string> ed25519PublicKeyOf(std::string_view privateKeyPem);

// SHA-256 over bytes that arrive in pieces, so a release is checked as it is
// written instead of being read back whole.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void add(std::string_view bytes);
    // The digest of everything added since the start or the last reset(), as
    // 64 lower-case hex digits; the stream goes on unchanged.
    std::string hex() const;
    void reset();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace lanxing
