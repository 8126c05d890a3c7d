#pragma once
// MD5 (RFC 1321).

#include <messagedigest/IMessageDigest.h>

#include <cstdint>

namespace peltoapi::hash {

class CMD5 : public IMessageDigest {
public:
    static constexpr int kDigestSize = 16;

    CMD5();

    int digestSize() const { return kDigestSize; }

    void AddData(const unsigned char* data, int length) override;
    // Raises when nothing was added since the last reset (AddData with zero
    // bytes counts as added).
    void FinalDigest(unsigned char* digest) override;
    void Reset() override;
    void Transform() override;

private:
    std::uint32_t m_state[4] = {};
    // Count of input bits, low word first.
    std::uint32_t m_count[2] = {};
    unsigned char m_block[64] = {};
};

} // namespace peltoapi::hash
