#pragma once
// An RFC 3161 TimeStampReq in DER: version 1, the message imprint, a nonce
// and certReq TRUE; no policy, no extensions. Every length is in DER's short
// form, so that a request is 28 + L + H bytes for an object identifier of L
// and a digest of H bytes: 53 (SHA-1, RIPEMD-160), 69 (SHA-256), 85
// (SHA-384) or 101 (SHA-512).

#include <array>
#include <cstddef>
#include <vector>

namespace peltoapi::timestamp::entities {

class CTimestampRequest {
public:
    static constexpr std::size_t kNonceSize = 8;

    // `digest` holds the digest of `algorithm` (numbering of the signature
    // descriptor: 0 SHA-1, 1 SHA-256, 2 SHA-384, 3 SHA-512, 4 RIPEMD-160;
    // any other number is taken as 0) and is read at once. The nonce is 8
    // bytes from the system's cryptographic random source with its first
    // byte in 0x01-0x7F: a positive INTEGER in its shortest form. Throws
    // std::runtime_error when no random bytes can be had.
    CTimestampRequest(const unsigned char* digest, int algorithm);
    // The same request with a given nonce, for replaying one whose nonce is
    // known (the reply reader's tests and fuzz harness). Throws
    // std::invalid_argument for a first byte outside 0x01-0x7F.
    CTimestampRequest(const unsigned char* digest, int algorithm, const std::array<unsigned char, kNonceSize>& nonce);

    const std::vector<unsigned char>& getBytes() const { return bytes_; }
    int getLength() const { return static_cast<int>(bytes_.size()); }
    int getAlgorithm() const { return algorithm_; }
    // The object identifier's content octets and the digest as sent: what a
    // reply's token must echo.
    const std::vector<unsigned char>& getAlgorithmOid() const { return oid_; }
    const std::vector<unsigned char>& getDigest() const { return digest_; }
    const std::array<unsigned char, kNonceSize>& getNonce() const { return nonce_; }

    // The digest length of an algorithm number as the constructor takes it.
    static std::size_t digestLength(int algorithm);

private:
    void encode(const unsigned char* digest, int algorithm);

    int algorithm_ = 0;
    std::vector<unsigned char> oid_;
    std::vector<unsigned char> digest_;
    std::array<unsigned char, kNonceSize> nonce_{};
    std::vector<unsigned char> bytes_;
};

} // namespace peltoapi::timestamp::entities
