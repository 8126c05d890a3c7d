/*
 * Implements MD5 as an incremental digest. AddData counts the input bits and passes the bytes to
 * feedBlocks, which fills m_block and calls Transform for each full 64 bytes; FinalDigest pads the
 * message through the same path, writes the state and resets the object. The bit count also yields
 * the fill level of m_block, so both have to stay in step.
 */
#include "MD5.h"

#include "BlockBuffer.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace peltoapi::hash {
namespace {

using std::rotl;

// F takes the bits of y where x is set and those of z elsewhere; G selects between x and y by the
// bits of z.
constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// T[i] = floor(abs(sin(i + 1)) * 2^32).
constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// The row is the round and the column the step within a group of four: step 18 uses row 1, column
// 2, a rotation by 14.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Assembled byte by byte, so the result does not depend on the host's byte order: 01 02 03 04
// gives 0x04030201.
constexpr std::uint32_t load32le(const unsigned char* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void store32le(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

CMD5::CMD5() { Reset(); }

void CMD5::Reset()
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    // A zero count also means an empty m_block, so its old bytes need no clearing.
    m_count[0] = m_count[1] = 0;
    m_bAddData = false;
}

void CMD5::Transform()
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load32le(m_block + 4 * i);

    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    const auto step = [&](int i, std::uint32_t f, int k) {
        // Computed before the registers shift, since it needs the old a and b.
        const std::uint32_t t = b + rotl(a + f + x[k] + kT[i], kShift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = t;
    };
    for (int i = 0; i < 16; ++i) step(i, F(b, c, d), i);
    // The factors 5, 3 and 7 are odd, so each round uses all 16 words once, in another order: step
    // 16 takes word 1, step 17 word 6.
    for (int i = 16; i < 32; ++i) step(i, G(b, c, d), (5 * i + 1) % 16);
    for (int i = 32; i < 48; ++i) step(i, H(b, c, d), (3 * i + 5) % 16);
    for (int i = 48; i < 64; ++i) step(i, I(b, c, d), (7 * i) % 16);
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMD5::AddData(const unsigned char* data, int length)
{
    if (length < 0) throw std::runtime_error("FileDigest ERROR: in CMD5::AddData(), Data Length should be >= 0!");
    m_bAddData = true;
    if (length == 0) return;
    const auto len = static_cast<std::uint32_t>(length);
    // Has to be taken before the count grows, because it tells how many bytes m_block already
    // holds.
    const std::uint32_t waiting = (m_count[0] >> 3) & 0x3f;
    const std::uint32_t bitsLow = len << 3;
    m_count[0] += bitsLow;
    // A sum smaller than its addend has wrapped, which is the carry. The shift by 3 drops the top
    // three bits of len, and len >> 29 restores them: 2^29 bytes add 0 to the low word and 1 to
    // the high one.
    if (m_count[0] < bitsLow) ++m_count[1];
    m_count[1] += len >> 29;

    feedBlocks(m_block, 64, waiting, data, len, [this] { Transform(); });
}

void CMD5::FinalDigest(unsigned char* digest)
{
    if (!m_bAddData) throw std::runtime_error("FileDigest ERROR: in CMD5::FinalDigest(), No data Added before call!");
    unsigned char bits[8];
    // Saved before padding, as AddData counts the padding bytes too and the message must end with
    // its own length.
    store32le(bits, m_count[0]);
    store32le(bits + 4, m_count[1]);

    const std::uint32_t waiting = (m_count[0] >> 3) & 0x3f;
    // Padding fills up to 56 modulo 64, leaving 8 bytes for the length: 3 waiting bytes take 53,
    // and 60 take 60 and spill into a second block. The result lies between 1 and 64, so the 0x80
    // byte is present and kPadding suffices.
    const std::uint32_t padLength = waiting < 56 ? 56 - waiting : 120 - waiting;
    static constexpr unsigned char kPadding[64] = {0x80};
    AddData(kPadding, static_cast<int>(padLength));
    AddData(bits, 8);

    for (int i = 0; i < 4; ++i) store32le(digest + 4 * i, m_state[i]);
    Reset();
}

} // namespace peltoapi::hash
