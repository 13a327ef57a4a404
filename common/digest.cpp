// SPDX-License-Identifier: MIT
#include "common/digest.h"

#ifdef LANXING_MD5_FROM_BCRYPT
#  include <windows.h>
#  include <bcrypt.h>
#  include <algorithm>
#else
#  include <openssl/evp.h>
#endif

namespace lanxing {

namespace {

// Writes each byte as two digits, high nibble first, so 0xA7 becomes "a7"; a zero length gives an
// empty string.
std::string lowerHex(const unsigned char* bytes, std::size_t length)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 0x0F]);
    }
    return out;
}

#ifdef LANXING_MD5_FROM_BCRYPT

constexpr std::size_t kMd5Size = 16;

bool succeeded(NTSTATUS status)
{
    // By the NTSTATUS convention, success and informational codes are non-negative and errors are
    // negative.
    return status >= 0;
}

// The digest through CNG's MD5 provider; empty when the system refuses.
std::string cngMd5(std::string_view bytes)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    // If the provider cannot be opened, the result is empty, just as it is for any later failure.
    if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)))
        return {};
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[kMd5Size];
    bool ok = succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // BCryptHashData takes at most 4 GiB - 1 at a time.
    constexpr std::size_t kChunk = 0x40000000;
    for (std::size_t at = 0; ok && at < bytes.size(); at += kChunk) {
        const std::size_t length = std::min(kChunk, bytes.size() - at);
        auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at));
        ok = succeeded(BCryptHashData(hash, input, static_cast<ULONG>(length), 0));
    }
    ok = ok && succeeded(BCryptFinishHash(hash, digest, sizeof digest, 0));
    // The hash is released whether or not hashing succeeded; the provider is closed in every case.
    if (hash)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok ? lowerHex(digest, sizeof digest) : std::string();
}

#endif

} // namespace

// Both builds give an empty string on failure; a success is always 32 digits.
std::string md5Hex(std::string_view bytes)
{
#ifdef LANXING_MD5_FROM_BCRYPT
    return cngMd5(bytes);
#else
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success and sets `length` to the digest size, 16 for MD5.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return {};
    return lowerHex(digest, length);
#endif
}

} // namespace lanxing
