#include "SHA.h"

#include "SHA256Constants.h"
#include "SHAInstructions.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace peltoapi::hash {
namespace {

using std::rotl;
using std::rotr;

template <class W>
constexpr W Ch(W x, W y, W z)
{
    return (x & y) ^ (~x & z);
}
template <class W>
constexpr W Maj(W x, W y, W z)
{
    return (x & y) ^ (x & z) ^ (y & z);
}

// The word functions of SHA-256 (32-bit words) and SHA-384/512 (64-bit
// words): the same shape, with their own rotation distances.
constexpr std::uint32_t Sigma0(std::uint32_t x) { return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22); }
constexpr std::uint32_t Sigma1(std::uint32_t x) { return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25); }
constexpr std::uint32_t sigma0(std::uint32_t x) { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
constexpr std::uint32_t sigma1(std::uint32_t x) { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }

constexpr std::uint64_t Sigma0(std::uint64_t x) { return rotr(x, 28) ^ rotr(x, 34) ^ rotr(x, 39); }
constexpr std::uint64_t Sigma1(std::uint64_t x) { return rotr(x, 14) ^ rotr(x, 18) ^ rotr(x, 41); }
constexpr std::uint64_t sigma0(std::uint64_t x) { return rotr(x, 1) ^ rotr(x, 8) ^ (x >> 7); }
constexpr std::uint64_t sigma1(std::uint64_t x) { return rotr(x, 19) ^ rotr(x, 61) ^ (x >> 6); }

constexpr std::uint64_t kK512[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

constexpr std::uint32_t kInit1[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
constexpr std::uint32_t kInit256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr std::uint64_t kInit384[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                       0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                       0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
constexpr std::uint64_t kInit512[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                       0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                       0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

std::uint32_t load32be(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint64_t load64be(const unsigned char* p)
{
    return (std::uint64_t{load32be(p)} << 32) | load32be(p + 4);
}

template <class W>
W loadBe(const unsigned char* p)
{
    if constexpr (sizeof(W) == 4) {
        return load32be(p);
    } else {
        return load64be(p);
    }
}

// One round of SHA-2 over the working variables named in their roles for
// this round: only d and h change. The caller names them in rotated order
// from round to round, so that the variables never move.
template <class W>
inline void sha2Round(W a, W b, W c, W& d, W e, W f, W g, W& h, W kw)
{
    const W t1 = h + Sigma1(e) + Ch(e, f, g) + kw;
    d += t1;
    h = t1 + Sigma0(a) + Maj(a, b, c);
}

// Message word i (16 <= i < Rounds) of SHA-2 from the sixteen before it,
// which a ring of sixteen words holds.
template <class W>
inline W sha2Schedule(W* w, std::size_t i)
{
    w[i & 15] += sigma1(w[(i - 2) & 15]) + w[(i - 7) & 15] + sigma0(w[(i - 15) & 15]);
    return w[i & 15];
}

// One block of SHA-2: the message schedule and the rounds, which SHA-256
// and SHA-384/512 share but for the word type and the round constants.
template <class W, std::size_t Rounds>
void sha2Block(W* state, const unsigned char* block, const W (&k)[Rounds])
{
    W w[16];
    for (std::size_t i = 0; i < 16; ++i) w[i] = loadBe<W>(block + sizeof(W) * i);
    W a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6],
      h = state[7];
    // Eight rounds bring the names back to their roles.
    const auto eightRounds = [&](std::size_t i, auto word) {
        sha2Round(a, b, c, d, e, f, g, h, k[i] + word(i));
        sha2Round(h, a, b, c, d, e, f, g, k[i + 1] + word(i + 1));
        sha2Round(g, h, a, b, c, d, e, f, k[i + 2] + word(i + 2));
        sha2Round(f, g, h, a, b, c, d, e, k[i + 3] + word(i + 3));
        sha2Round(e, f, g, h, a, b, c, d, k[i + 4] + word(i + 4));
        sha2Round(d, e, f, g, h, a, b, c, k[i + 5] + word(i + 5));
        sha2Round(c, d, e, f, g, h, a, b, k[i + 6] + word(i + 6));
        sha2Round(b, c, d, e, f, g, h, a, k[i + 7] + word(i + 7));
    };
    const auto given = [&](std::size_t i) { return w[i]; };
    const auto scheduled = [&](std::size_t i) { return sha2Schedule(w, i); };
    eightRounds(0, given);
    eightRounds(8, given);
#pragma GCC unroll 8
    for (std::size_t i = 16; i < Rounds; i += 8) eightRounds(i, scheduled);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void store32be(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

void store64be(unsigned char* p, std::uint64_t v)
{
    store32be(p, static_cast<std::uint32_t>(v >> 32));
    store32be(p + 4, static_cast<std::uint32_t>(v));
}

// One step of SHA-1 over the working variables named in their roles for
// this step: only b and e change, and the caller rotates the names.
template <class F>
inline void sha1Step(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d, std::uint32_t& e,
                     std::uint32_t kw, F f)
{
    e += rotl(a, 5) + f(b, c, d) + kw;
    b = rotl(b, 30);
}

// Message word i of SHA-1, from the block for the first sixteen, else from
// the sixteen before it, which a ring of sixteen words holds.
inline std::uint32_t sha1Word(std::uint32_t* w, int i)
{
    if (i < 16) return w[i];
    w[i & 15] = rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    return w[i & 15];
}

// Twenty steps of SHA-1 from step `first` with one function and constant;
// the names come back to their roles after every five steps.
template <class F>
inline void sha1Round(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d, std::uint32_t& e,
                      std::uint32_t* w, int first, std::uint32_t k, F f)
{
    for (int i = first; i < first + 20; i += 5) {
        sha1Step(a, b, c, d, e, k + sha1Word(w, i), f);
        sha1Step(e, a, b, c, d, k + sha1Word(w, i + 1), f);
        sha1Step(d, e, a, b, c, k + sha1Word(w, i + 2), f);
        sha1Step(c, d, e, a, b, k + sha1Word(w, i + 3), f);
        sha1Step(b, c, d, e, a, k + sha1Word(w, i + 4), f);
    }
}

void sha1Block(std::uint32_t* state, const unsigned char* block)
{
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load32be(block + 4 * i);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    const auto choose = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return Ch(x, y, z); };
    const auto parity = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; };
    const auto majority = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return Maj(x, y, z); };
    sha1Round(a, b, c, d, e, w, 0, 0x5a827999, choose);
    sha1Round(a, b, c, d, e, w, 20, 0x6ed9eba1, parity);
    sha1Round(a, b, c, d, e, w, 40, 0x8f1bbcdc, majority);
    sha1Round(a, b, c, d, e, w, 60, 0xca62c1d6, parity);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void sha1Portable(std::uint32_t* state, const unsigned char* blocks, std::size_t count)
{
    for (; count != 0; --count, blocks += 64) sha1Block(state, blocks);
}

void sha256Portable(std::uint32_t* state, const unsigned char* blocks, std::size_t count)
{
    for (; count != 0; --count, blocks += 64) sha2Block(state, blocks, kK256);
}

// ZV_DIGEST_PORTABLE=1 keeps every digest of the process on the portable
// code, whatever the processor offers.
bool portableForced()
{
    static const bool forced = [] {
        const char* value = std::getenv("ZV_DIGEST_PORTABLE");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return forced;
}

} // namespace

CSHA::CSHA(int method, Engine engine) : m_method(method)
{
    if (method < SHA1 || method > SHA512) {
        throw std::runtime_error("FileDigest ERROR: in CSHA() Constructor, Illegal Method " +
                                 std::to_string(method) + "!");
    }
    m_compress32 = method == SHA1 ? sha1Portable : sha256Portable;
    if (engine == Engine::Fastest && !wide() && !portableForced()) {
        const ShaInstructions& fast = shaInstructions();
        const Compress32 chosen = method == SHA1 ? fast.sha1 : fast.sha256;
        if (chosen != nullptr) {
            m_compress32 = chosen;
            m_accelerated = true;
        }
    }
    Reset();
}

int CSHA::digestSize() const
{
    switch (m_method) {
    case SHA1: return 20;
    case SHA256: return 32;
    case SHA384: return 48;
    default: return 64;
    }
}

void CSHA::Reset()
{
    switch (m_method) {
    case SHA1: std::memcpy(m_state32, kInit1, sizeof kInit1); break;
    case SHA256: std::memcpy(m_state32, kInit256, sizeof kInit256); break;
    case SHA384: std::memcpy(m_state64, kInit384, sizeof kInit384); break;
    default: std::memcpy(m_state64, kInit512, sizeof kInit512); break;
    }
    m_bitsLow = 0;
    m_bitsHigh = 0;
    m_bAddData = false;
}

void CSHA::compress(const unsigned char* blocks, std::size_t count)
{
    if (!wide()) {
        m_compress32(m_state32, blocks, count);
        return;
    }
    for (; count != 0; --count, blocks += 128) sha2Block(m_state64, blocks, kK512);
}

void CSHA::Transform() { compress(m_block, 1); }

void CSHA::AddData(const unsigned char* data, int length)
{
    if (length < 0) throw std::runtime_error("FileDigest ERROR: in CSHA::AddData(), Data Length should be >= 0!");
    m_bAddData = true;
    if (length == 0) return;
    auto len = static_cast<std::size_t>(length);
    const std::size_t block = blockSize();
    const auto waiting = static_cast<std::size_t>((m_bitsLow >> 3) % block);

    const std::uint64_t bits = std::uint64_t{len} << 3;
    m_bitsLow += bits;
    if (m_bitsLow < bits) ++m_bitsHigh;

    // Whole blocks of the input are compressed where they lie; only the
    // pieces before and after them pass through the block buffer.
    if (waiting != 0) {
        const std::size_t fill = block - waiting;
        if (len < fill) {
            std::memcpy(m_block + waiting, data, len);
            return;
        }
        std::memcpy(m_block + waiting, data, fill);
        compress(m_block, 1);
        data += fill;
        len -= fill;
    }
    const std::size_t whole = len / block;
    if (whole != 0) compress(data, whole);
    const std::size_t rest = len - whole * block;
    if (rest != 0) std::memcpy(m_block, data + whole * block, rest);
}

void CSHA::FinalDigest(unsigned char* digest)
{
    const std::size_t block = blockSize();
    const std::size_t lengthField = wide() ? 16 : 8;
    const auto waiting = static_cast<std::size_t>((m_bitsLow >> 3) % block);

    // The padding: a one bit, zeros, and the message length in bits at the
    // end of the last block, which is the next one if the length no longer
    // fits into this one.
    m_block[waiting] = 0x80;
    if (waiting + 1 > block - lengthField) {
        std::memset(m_block + waiting + 1, 0, block - waiting - 1);
        compress(m_block, 1);
        std::memset(m_block, 0, block - lengthField);
    } else {
        std::memset(m_block + waiting + 1, 0, block - lengthField - waiting - 1);
    }
    unsigned char* const length = m_block + block - lengthField;
    if (wide()) {
        store64be(length, m_bitsHigh);
        store64be(length + 8, m_bitsLow);
    } else {
        store64be(length, m_bitsLow);
    }
    compress(m_block, 1);

    switch (m_method) {
    case SHA1:
    case SHA256:
        for (int i = 0; i < digestSize() / 4; ++i) store32be(digest + 4 * i, m_state32[i]);
        break;
    default:
        for (int i = 0; i < digestSize() / 8; ++i) store64be(digest + 8 * i, m_state64[i]);
        break;
    }
    Reset();
}

} // namespace peltoapi::hash
