/*
 * Encodes an RFC 3161 time-stamp request in DER for a digest that the caller has already computed.
 * Both constructors settle the nonce first and then call encode, which turns the algorithm number
 * into an identifier and a digest length and writes the fields from the outside in.
 */
#include "peltoapiext/timestamp/TimestampRequest.h"

#include "Loggers.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>

namespace peltoapi::timestamp::entities {

namespace {

struct Algorithm {
    std::vector<unsigned char> oid; // content octets of the OBJECT IDENTIFIER
    std::size_t digestLength;
};

Algorithm algorithmOf(int number)
{
    // The shared start of the SHA-2 identifiers, 2.16.840.1.101.3.4.2: 0x60 is 2 * 40 + 16, and
    // 0x86 0x48 is 6 * 128 + 72 = 840. The last octet selects the member.
    const std::vector<unsigned char> sha2 = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02};
    const auto sha2Member = [&](unsigned char last) {
        std::vector<unsigned char> oid = sha2;
        oid.push_back(last);
        return oid;
    };
    switch (number) {
    case 1: return {sha2Member(0x01), 32};
    case 2: return {sha2Member(0x02), 48};
    case 3: return {sha2Member(0x03), 64};
    // 1.3.36.3.2.1: RIPEMD-160 under its own name, so that the TSA stamps
    // what the digest is.
    case 4: return {{0x2B, 0x24, 0x03, 0x02, 0x01}, 20};
    default: return {{0x2B, 0x0E, 0x03, 0x02, 0x1A}, 20}; // 1.3.14.3.2.26
    }
}

void randomBytes(unsigned char* out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        // getrandom may deliver fewer octets than asked for or be interrupted by a signal, so the
        // loop goes on from done until the buffer is full.
        const ssize_t n = ::getrandom(out + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(std::string("no random bytes for the nonce: ") + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

void append(std::vector<unsigned char>& out, std::initializer_list<unsigned char> bytes)
{
    out.insert(out.end(), bytes);
}

} // namespace

std::size_t CTimestampRequest::digestLength(int algorithm) { return algorithmOf(algorithm).digestLength; }

CTimestampRequest::CTimestampRequest(const unsigned char* digest, int algorithm)
{
    ZV_TRACE_INFO(loggers::TimestampRequest(), "entering CTimestampRequest::CTimestampRequest()");
    ZV_TRACE_DEBUG(loggers::TimestampRequest(), "CTimestampRequest.Version $Id:$");
    // A positive INTEGER of eight octets in its shortest form: the first
    // octet neither 0x00 (which would make it a longer form of a shorter
    // number) nor 0x80 or above (which would make it negative).
    randomBytes(nonce_.data(), nonce_.size());
    // The remainder is 0 to 126, so the octet becomes 1 to 127: 0x7F gives 1 and 0xFF gives 2.
    nonce_[0] = static_cast<unsigned char>(0x01 + nonce_[0] % 0x7F);
    encode(digest, algorithm);
}

CTimestampRequest::CTimestampRequest(const unsigned char* digest, int algorithm,
                                     const std::array<unsigned char, kNonceSize>& nonce)
    : nonce_(nonce)
{
    ZV_TRACE_INFO(loggers::TimestampRequest(), "entering CTimestampRequest::CTimestampRequest()");
    if (nonce_[0] == 0 || nonce_[0] > 0x7F) throw std::invalid_argument("a nonce that is no positive INTEGER of 8 octets");
    encode(digest, algorithm);
}

void CTimestampRequest::encode(const unsigned char* digest, int algorithm)
{
    // An unknown number becomes 0, which is SHA-1, so algorithm_ names what is really encoded.
    algorithm_ = algorithm >= 0 && algorithm <= 4 ? algorithm : 0;
    const Algorithm a = algorithmOf(algorithm_);
    oid_ = a.oid;
    // No length is passed in: digest has to point to at least digestLength octets, 32 for number
    // 1.
    digest_.assign(digest, digest + a.digestLength);

    const auto L = static_cast<unsigned char>(oid_.size());
    const auto H = static_cast<unsigned char>(digest_.size());
    bytes_.reserve(28u + L + H);
    // For SHA-256 L is 9 and H is 32, so the lengths are 67, 49 and 13 and the request has 69
    // octets. SHA-512 gives the largest, 99, still below the 128 where DER needs a longer length
    // form. A field added or resized changes these constants.
    append(bytes_, {0x30, static_cast<unsigned char>(26 + L + H)});
    append(bytes_, {0x02, 0x01, 0x01});
    append(bytes_, {0x30, static_cast<unsigned char>(8 + L + H)});
    append(bytes_, {0x30, static_cast<unsigned char>(4 + L)});
    append(bytes_, {0x06, L});
    bytes_.insert(bytes_.end(), oid_.begin(), oid_.end());
    append(bytes_, {0x05, 0x00});
    append(bytes_, {0x04, H});
    bytes_.insert(bytes_.end(), digest_.begin(), digest_.end());
    append(bytes_, {0x02, static_cast<unsigned char>(kNonceSize)});
    bytes_.insert(bytes_.end(), nonce_.begin(), nonce_.end());
    // certReq set to TRUE asks the TSA to include its certificate in the reply.
    append(bytes_, {0x01, 0x01, 0xFF});
}

} // namespace peltoapi::timestamp::entities
