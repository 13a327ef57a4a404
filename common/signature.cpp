// SPDX-License-Identifier: MIT
#include "common/signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace lanxing {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Views the text's bytes as unsigned char for the OpenSSL calls, without copying them.
const unsigned char* bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

Key readPrivateKey(std::string_view pem)
{
    // A memory BIO over the PEM text; the size is cast to int, the length type BIO_new_mem_buf
    // takes.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                 &BIO_free);
    if (!bio)
        return Key(nullptr, &EVP_PKEY_free);
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    // A key of any other type is dropped, so signing and public-key extraction treat it as
    // unreadable.
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

} // namespace

std::string bytesToHex(std::string_view data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char c : data) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0F]);
    }
    return out;
}

std::optional<std::string> ed25519PublicKeyFromHex(std::string_view hex)
{
    // Exactly two hex digits per key byte; this size check also keeps the hex[i + 1] read in
    // range.
    if (hex.size() != kEd25519PublicKeySize * 2)
        return std::nullopt;
    std::string key;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two digits form one byte: "a7" gives 10*16 + 7 = 167.
        key.push_back(static_cast<char>(high * 16 + low));
    }
    return key;
}

bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature)
{
    if (publicKey.size() != kEd25519PublicKeySize || signature.size() != kEd25519SignatureSize)
        return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), publicKey.size()),
            &EVP_PKEY_free);
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so no digest is named and the one-shot EVP_DigestVerify is
    // used instead of update and final steps.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a return of 1 counts as valid; 0 and negative error codes both give false.
    return EVP_DigestVerify(context.get(), bytes(signature), signature.size(), bytes(message), message.size()) == 1;
}

std::optional<Ed25519KeyPair> generateEd25519KeyPair()
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* raw = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &raw) != 1)
        return std::nullopt;
    // Takes ownership of the generated key, so every later return frees it.
    Key key(raw, &EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    // The private key is written as unencrypted PEM (no cipher) into memory.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    char* data = nullptr;
    // The data pointer refers to the BIO's own buffer, so the bytes are copied into the pair
    // before bio is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    Ed25519KeyPair pair;
    pair.privateKeyPem.assign(data, static_cast<std::size_t>(length));
    // The public key is read back from the PEM just written, so the pair is known to load through
    // readPrivateKey.
    std::optional<std::string> publicKey = ed25519PublicKeyOf(pair.privateKeyPem);
    if (!publicKey)
        return std::nullopt;
    pair.publicKey = *publicKey;
    return pair;
}

std::optional<std::string> signEd25519(std::string_view privateKeyPem, std::string_view message)
{
    Key key = readPrivateKey(privateKeyPem);
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    // The buffer is sized for a 64-byte signature; length goes in as the capacity and comes back
    // as the bytes written.
    std::string signature(kEd25519SignatureSize, '\0');
    std::size_t length = signature.size();
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes(message),
                       message.size()) != 1
        || length != kEd25519SignatureSize)
        return std::nullopt;
    return signature;
}

std::optional<std::string> ed25519PublicKeyOf(std::string_view privateKeyPem)
{
    Key key = readPrivateKey(privateKeyPem);
    std::string publicKey(kEd25519PublicKeySize, '\0');
    std::size_t length = publicKey.size();
    if (!key
        || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()), &length) != 1
        || length != kEd25519PublicKeySize)
        return std::nullopt;
    return publicKey;
}

// Holds the OpenSSL digest context behind the header's opaque pointer, so the header needs no
// OpenSSL include.
struct Sha256Stream::Context {
    DigestContext digest{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

Sha256Stream::Sha256Stream() : m_context(std::make_unique<Context>())
{
    // The context starts out set up for SHA-256, so add() can be called right after construction.
    reset();
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::reset()
{
    // Re-initialises the same context for SHA-256, discarding whatever was added before.
    EVP_DigestInit_ex(m_context->digest.get(), EVP_sha256(), nullptr);
}

void Sha256Stream::add(std::string_view data)
{
    EVP_DigestUpdate(m_context->digest.get(), data.data(), data.size());
}

std::string Sha256Stream::hex() const
{
    // Finalises a copy, so the running state stays intact and more data can still be added after
    // hex().
    DigestContext copy(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), m_context->digest.get()) != 1
        || EVP_DigestFinal_ex(copy.get(), digest, &length) != 1)
        return std::string();
    return bytesToHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

} // namespace lanxing
