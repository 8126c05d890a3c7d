#pragma once
// Reference digests for the tests of the digest classes: data that differs
// from block to block and what OpenSSL computes over it.

#include <peltoapi/ossl/Ossl.h>
#include <zvplatform/hex.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace peltoapi::test {

// Bytes that differ from block to block, so that a piece handed on twice or
// left out changes the digest.
inline std::string patternData(std::size_t size)
{
    std::string data(size, '\0');
    std::uint32_t x = 0x12345678;
    for (auto& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

inline std::string toHex(const unsigned char* data, std::size_t size)
{
    return zv::platform::hexEncode({data, size}, zv::platform::HexCase::Upper);
}

// The digest OpenSSL computes, upper-case hex; OpenSSL names "MD5", "SHA1",
// "SHA256", "SHA384", "SHA512", "RIPEMD160" (from the legacy provider where
// the default one lacks it).
inline std::string opensslDigest(const char* name, const std::string& data)
{
    peltoapi::ossl::Ptr<EVP_MD> md(EVP_MD_fetch(nullptr, name, nullptr));
    if (!md) {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        md.reset(EVP_MD_fetch(nullptr, name, nullptr));
    }
    if (!md) {
        ADD_FAILURE() << "OpenSSL has no " << name;
        return {};
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = EVP_Digest(data.data(), data.size(), out, &length, md.get(), nullptr) == 1;
    if (!ok) {
        ADD_FAILURE() << "EVP_Digest failed for " << name;
        return {};
    }
    return toHex(out, length);
}

} // namespace peltoapi::test
