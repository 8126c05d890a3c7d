/*
 * Implements RIPEMD-128 and RIPEMD-160 in one incremental digest, with m_method selecting the
 * variant. AddData counts the bits and feeds whole 64-byte blocks to Transform, which runs two
 * parallel lines over the block and mixes both into m_state. FinalDigest pads through AddData,
 * writes the state words and resets. The variants share the tables, of which RIPEMD-128 uses the
 * first 64 entries.
 */
#include "RIPEMD.h"

#include "BlockBuffer.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace peltoapi::hash {
namespace {

using std::rotl;

// The five boolean functions, f(1) .. f(5).
constexpr std::uint32_t f(int j, std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    // Callers pass 1 to 5. The left line goes up through the functions from 1, while the right
    // line goes down, from 5 for RIPEMD-160 and from 4 for RIPEMD-128.
    switch (j) {
    case 1: return x ^ y ^ z;
    case 2: return (x & y) | (~x & z);
    case 3: return (x | ~y) ^ z;
    case 4: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
    }
}

// Message word selection and rotation amounts, left and right line.
constexpr int kR[80] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
                        10, 6,  15, 3,  12, 0,  9,  5,  2,  14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
                        2,  7,  0,  6,  13, 11, 5,  12, 1,  9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
                        14, 5,  6,  2,  4,  0,  5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
// Indexed by step, 16 entries to a round: at step 16 the left line takes word 7 and rotates by 7,
// the right line takes word 6 and rotates by 9.
constexpr int kRp[80] = {5,  14, 7,  0,  9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, 6,  11, 3,  7,
                         0,  13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,  15, 5,  1,  3,  7,  14, 6,  9,
                         11, 8,  12, 2,  10, 0,  4,  13, 8,  6,  4,  1,  3,  11, 15, 0,  5,  12, 2,  13,
                         9,  7,  10, 14, 12, 15, 10, 4,  1,  5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
constexpr int kS[80] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
                        11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
                        14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
                        8,  6,  5,  12, 9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr int kSp[80] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
                         12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
                         12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
                         12, 5,  15, 8,  8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};

constexpr std::uint32_t kK[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xa953fd4e};
constexpr std::uint32_t kKp160[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9, 0x00000000};
// Not a prefix of the RIPEMD-160 table: the right line's last round adds 0, and that is round 3
// here but round 4 there.
constexpr std::uint32_t kKp128[4] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x00000000};

// The lowest address holds the least significant byte, whatever the host's byte order.
std::uint32_t load32le(const unsigned char* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void store32le(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

// m_method has to be set before Reset, which picks the fifth state word by it.
CRIPEMD::CRIPEMD(int method) : m_method(method)
{
    if (method != RIPEMD128 && method != RIPEMD160) {
        throw std::runtime_error("FileDigest ERROR: in CRIPEMD() Constructor, Illegal Method " +
                                 std::to_string(method) + "!");
    }
    Reset();
}

void CRIPEMD::Reset()
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    // The RIPEMD-128 path of Transform neither reads nor writes this word.
    m_state[4] = m_method == RIPEMD160 ? 0xc3d2e1f0 : 0;
    // The fill level of m_block is derived from this count, so zero also discards a partly filled
    // block.
    m_bits = 0;
    m_bAddData = false;
}

void CRIPEMD::Transform()
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load32le(m_block + 4 * i);

    if (m_method == RIPEMD160) {
        std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
        // Both lines start from the same state and read the same words; they do not meet until the
        // final mixing.
        std::uint32_t ap = a, bp = b, cp = c, dp = d, ep = e;
        for (int j = 0; j < 80; ++j) {
            const int round = j / 16;
            // The left line's new value is complete before its registers shift. t is then reused
            // for the right line, so b must have taken it by that point.
            std::uint32_t t = rotl(a + f(round + 1, b, c, d) + x[kR[j]] + kK[round], kS[j]) + e;
            a = e;
            e = d;
            d = rotl(c, 10);
            c = b;
            b = t;
            t = rotl(ap + f(5 - round, bp, cp, dp) + x[kRp[j]] + kKp160[round], kSp[j]) + ep;
            ap = ep;
            ep = dp;
            dp = rotl(cp, 10);
            cp = bp;
            bp = t;
        }
        // Each new word adds an old state word and one register of either line, shifted by one
        // position. t holds the new word 0 back because the old one is still needed for word 4.
        const std::uint32_t t = m_state[1] + c + dp;
        m_state[1] = m_state[2] + d + ep;
        m_state[2] = m_state[3] + e + ap;
        m_state[3] = m_state[4] + a + bp;
        m_state[4] = m_state[0] + b + cp;
        m_state[0] = t;
        return;
    }

    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    std::uint32_t ap = a, bp = b, cp = c, dp = d;
    // Four rounds instead of five, and four registers: no fifth value is added after the rotation,
    // and c moves on without being rotated by 10.
    for (int j = 0; j < 64; ++j) {
        const int round = j / 16;
        std::uint32_t t = rotl(a + f(round + 1, b, c, d) + x[kR[j]] + kK[round], kS[j]);
        a = d;
        d = c;
        c = b;
        b = t;
        t = rotl(ap + f(4 - round, bp, cp, dp) + x[kRp[j]] + kKp128[round], kSp[j]);
        ap = dp;
        dp = cp;
        cp = bp;
        bp = t;
    }
    // As above, the new word 0 waits in t until word 3 has used the old one.
    const std::uint32_t t = m_state[1] + c + dp;
    m_state[1] = m_state[2] + d + ap;
    m_state[2] = m_state[3] + a + bp;
    m_state[3] = m_state[0] + b + cp;
    m_state[0] = t;
}

void CRIPEMD::AddData(const unsigned char* data, int length)
{
    if (length < 0) throw std::runtime_error("FileDigest ERROR: in CRIPEMD::AddData(), Data Length should be >= 0!");
    m_bAddData = true;
    if (length == 0) return;
    const auto len = static_cast<std::size_t>(length);
    // Read before m_bits grows: after 100 bytes m_bits is 800, and 100 % 64 leaves 36 bytes
    // waiting.
    const auto waiting = static_cast<std::size_t>((m_bits >> 3) % 64);
    m_bits += std::uint64_t{len} << 3;

    feedBlocks(m_block, 64, waiting, data, len, [this] { Transform(); });
}

void CRIPEMD::FinalDigest(unsigned char* digest)
{
    if (!m_bAddData) {
        throw std::runtime_error("FileDigest ERROR: in CRIPEMD::FinalDigest(), No data Added before call!");
    }
    unsigned char bits[8];
    // The length goes in as two little-endian words, low word first, and is captured before the
    // padding raises m_bits.
    store32le(bits, static_cast<std::uint32_t>(m_bits));
    store32le(bits + 4, static_cast<std::uint32_t>(m_bits >> 32));

    const auto waiting = static_cast<std::size_t>((m_bits >> 3) % 64);
    // After 100 bytes, 36 are waiting, so 20 bytes of padding and 8 of length complete the block.
    // From 56 waiting bytes on the length no longer fits, and the padding runs into another block.
    const std::size_t padLength = waiting < 56 ? 56 - waiting : 120 - waiting;
    static constexpr unsigned char kPadding[64] = {0x80};
    AddData(kPadding, static_cast<int>(padLength));
    AddData(bits, 8);

    // A digest of 16 bytes takes four state words, one of 20 bytes five.
    for (int i = 0; i < digestSize() / 4; ++i) store32le(digest + 4 * i, m_state[i]);
    // Clears m_bAddData too, so a second call without new data raises instead of returning the
    // digest of an empty message.
    Reset();
}

} // namespace peltoapi::hash
