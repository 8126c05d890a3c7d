#pragma once
// RIPEMD-128 and RIPEMD-160 (ISO/IEC 10118-3), chosen by the method number
// given to the constructor.

#include <messagedigest/IMessageDigest.h>

#include <cstdint>

namespace peltoapi::hash {

class CRIPEMD : public IMessageDigest {
public:
    enum Method { RIPEMD128 = 0, RIPEMD160 = 1 };

    // Raises for a method other than 0 and 1.
    explicit CRIPEMD(int method);

    // 16 or 20.
    int digestSize() const { return m_method == RIPEMD128 ? 16 : 20; }

    void AddData(const unsigned char* data, int length) override;
    // Raises when nothing was added since the last reset (AddData with zero
    // bytes counts as added).
    void FinalDigest(unsigned char* digest) override;
    void Reset() override;
    void Transform() override;

private:
    int m_method;
    // RIPEMD-128 uses the first four words.
    std::uint32_t m_state[5] = {};
    std::uint64_t m_bits = 0;
    unsigned char m_block[64] = {};
};

} // namespace peltoapi::hash
