#pragma once
// SHA-1, SHA-256, SHA-384 and SHA-512 (FIPS 180-2), chosen by the method
// number given to the constructor.

#include <messagedigest/IMessageDigest.h>

#include <cstddef>
#include <cstdint>

namespace peltoapi::hash {

class CSHA : public IMessageDigest {
public:
    enum Method { SHA1 = 0, SHA256 = 1, SHA384 = 2, SHA512 = 3 };

    // The code that compresses the blocks. Fastest runs SHA-1 and SHA-256 on
    // the processor's SHA instructions where it has them (x86 SHA extensions,
    // ARMv8 crypto extensions) and on the portable code elsewhere; setting the
    // environment variable ZV_DIGEST_PORTABLE to 1 (read once per process)
    // makes Fastest portable too. Portable always runs the portable code.
    // Both give the same digests; SHA-384 and SHA-512 are always portable.
    enum class Engine { Fastest, Portable };

    // Raises for a method outside 0 to 3.
    explicit CSHA(int method, Engine engine = Engine::Fastest);

    // 20, 32, 48 or 64.
    int digestSize() const;
    // Whether this object compresses on the processor's SHA instructions.
    bool accelerated() const { return m_accelerated; }

    void AddData(const unsigned char* data, int length) override;
    // Without any input this is the digest of the empty message.
    void FinalDigest(unsigned char* digest) override;
    void Reset() override;
    void Transform() override;

private:
    bool wide() const { return m_method >= SHA384; }
    std::size_t blockSize() const { return wide() ? 128 : 64; }
    // Compresses `count` whole blocks read straight from `blocks`.
    void compress(const unsigned char* blocks, std::size_t count);

    int m_method;
    bool m_accelerated = false;
    // SHA-1 or SHA-256 over `count` blocks, on the code chosen at construction.
    void (*m_compress32)(std::uint32_t* state, const unsigned char* blocks, std::size_t count) = nullptr;
    // Chaining state of SHA-1 (five words) and SHA-256.
    std::uint32_t m_state32[8] = {};
    // Chaining state of SHA-384 and SHA-512.
    std::uint64_t m_state64[8] = {};
    // Count of input bits: 64 bits for SHA-1 and SHA-256, 128 for the others.
    std::uint64_t m_bitsLow = 0;
    std::uint64_t m_bitsHigh = 0;
    // Input short of a whole block, waiting for more.
    unsigned char m_block[128] = {};
};

} // namespace peltoapi::hash
