#pragma once
// SHA-1, SHA-256, SHA-384 and SHA-512 (FIPS 180-2), chosen by the method
// number given to the constructor.

#include <messagedigest/IMessageDigest.h>

#include <cstdint>

namespace peltoapi::hash {

class CSHA : public IMessageDigest {
public:
    enum Method { SHA1 = 0, SHA256 = 1, SHA384 = 2, SHA512 = 3 };

    // Raises for a method outside 0 to 3.
    explicit CSHA(int method);

    // 20, 32, 48 or 64.
    int digestSize() const;

    void AddData(const unsigned char* data, int length) override;
    // Without any input this is the digest of the empty message.
    void FinalDigest(unsigned char* digest) override;
    void Reset() override;
    void Transform() override;

private:
    bool wide() const { return m_method >= SHA384; }
    int blockSize() const { return wide() ? 128 : 64; }
    void transform32();
    void transform64();

    int m_method;
    // Chaining state of SHA-1 (five words) and SHA-256.
    std::uint32_t m_state32[8] = {};
    // Chaining state of SHA-384 and SHA-512.
    std::uint64_t m_state64[8] = {};
    // Count of input bits: 64 bits for SHA-1 and SHA-256, 128 for the others.
    std::uint64_t m_bitsLow = 0;
    std::uint64_t m_bitsHigh = 0;
    unsigned char m_block[128] = {};
};

} // namespace peltoapi::hash
