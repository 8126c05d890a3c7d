/*
 * Compresses 64-byte blocks for SHA-1 and SHA-256 with the SHA instructions of x86 or 64-bit ARM,
 * and reports which of these routines the running processor can execute. The preprocessor picks
 * one of three variants of detect(), and shuaInstructions() caches its answer for CSHA, which
 * keeps its portable routine where a pointer is null. The block routines load the chaining state
 * into vector registers, run all blocks there and store it back at the end. Both work in groups of
 * four rounds, with the message schedule in a ring of four vectors.
 */
#include "SHAInstructions.h"

#include "SHA256Constants.h"

#if defined(__x86_64__) || defined(__i386__)
#define ZV_SHA_X86 1
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__aarch64__) && defined(__ARM_FEATURE_SHA2)
#define ZV_SHA_ARM 1
#include <arm_neon.h>
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace peltoapi::hash {
namespace {

#if defined(ZV_SHA_X86)

// Lets the intrinsics compile without raising the instruction set of the whole build. A function
// marked this way may run only after detect() has found the features.
#define ZV_SHA_TARGET __attribute__((target("sha,sse4.1")))

// The message words are big-endian; the instructions take them as 32-bit
// lanes, SHA-1 with the first word in the highest lane, SHA-256 in the
// lowest.
ZV_SHA_TARGET __m128i loadWordsSha1(const unsigned char* p)
{
    // Reverses all sixteen bytes, which decodes the big-endian words and puts word 0 in the
    // highest lane in one shuffle.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

ZV_SHA_TARGET __m128i loadWordsSha256(const unsigned char* p)
{
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), swap);
}

// Four rounds of SHA-1; the round function and constant change every twenty
// rounds and must be an immediate operand.
ZV_SHA_TARGET __m128i sha1Rounds4(__m128i abcd, __m128i e, int group)
{
    // Group 7, for example, covers rounds 28 to 31 and gives 7 / 5 = 1, the second function and
    // constant.
    switch (group / 5) {
    case 0: return _mm_sha1rnds4_epu32(abcd, e, 0);
    case 1: return _mm_sha1rnds4_epu32(abcd, e, 1);
    case 2: return _mm_sha1rnds4_epu32(abcd, e, 2);
    default: return _mm_sha1rnds4_epu32(abcd, e, 3);
    }
}

ZV_SHA_TARGET void sha1BlocksX86(std::uint32_t* state, const unsigned char* blocks, std::size_t count)
{
    // 0x1b reverses the lanes, so that a sits in the highest one, where the SHA-1 instructions
    // expect it; e likewise goes into the top lane.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; count != 0; --count, blocks += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        // w[g % 4] holds message words 4g to 4g + 3 of the twenty groups.
        __m128i w[4];
        __m128i e = e0;
        __m128i previous = abcd;
#pragma GCC unroll 20
        for (int g = 0; g < 20; ++g) {
            if (g < 4) {
                w[g] = loadWordsSha1(blocks + 16 * g);
            } else {
                // For g = 4 this builds words 16 to 19 from words 0 to 15 and overwrites words 0
                // to 3, which no later group needs.
                w[g & 3] = _mm_sha1msg2_epu32(
                    _mm_xor_si128(_mm_sha1msg1_epu32(w[g & 3], w[(g + 1) & 3]), w[(g + 2) & 3]), w[(g + 3) & 3]);
            }
            // After four rounds e is the earlier a rotated left by 30, which sha1nexte derives
            // from the state before the previous group and adds to the words. Group 0 has no such
            // predecessor, so the stored e is added as it is.
            e = g == 0 ? _mm_add_epi32(e, w[0]) : _mm_sha1nexte_epu32(previous, w[g & 3]);
            previous = abcd;
            abcd = sha1Rounds4(abcd, e, g);
        }
        // Here previous is the state before group 19, so this both derives the final e and adds
        // the block's starting e.
        e0 = _mm_sha1nexte_epu32(previous, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

ZV_SHA_TARGET void sha256BlocksX86(std::uint32_t* state, const unsigned char* blocks, std::size_t count)
{
    // The rounds instruction keeps the eight words as ABEF and CDGH.
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    // In memory order lane 0 holds a; these shuffles regroup the two halves, naming registers from
    // the highest lane down.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);

    for (; count != 0; --count, blocks += 64) {
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;
        // w[g % 4] holds message words 4g to 4g + 3 of the sixteen groups.
        __m128i w[4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            if (g < 4) {
                w[g] = loadWordsSha256(blocks + 16 * g);
            } else {
                // The alignr picks the words seven back: for g = 4 these are words 9 to 12, the
                // terms for words 16 to 19.
                const __m128i next = _mm_add_epi32(_mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]),
                                                   _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
                w[g & 3] = _mm_sha256msg2_epu32(next, w[(g + 3) & 3]);
            }
            const __m128i wk =
                _mm_add_epi32(w[g & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kK256 + 4 * g)));
            // Each instruction does two rounds with the two low lanes of wk. The old ABEF then
            // serves as the new CDGH, so the two variables swap roles, and the second call swaps
            // them back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0e));
        }
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }

    // Undoes the regrouping at the start, giving a to d and e to h in memory order.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

ShaInstructions detect()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return {};
    // SSSE3 is needed for the byte shuffle and alignr. The result is kept now because the next
    // query overwrites c.
    const bool sse41 = (c & bit_SSE4_1) != 0 && (c & bit_SSSE3) != 0;
    if (!sse41 || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return {};
    if ((b & bit_SHA) == 0) return {};
    return {sha1BlocksX86, sha256BlocksX86};
}

#elif defined(ZV_SHA_ARM)

void sha1BlocksArm(std::uint32_t* state, const unsigned char* blocks, std::size_t count)
{
    uint32x4_t abcd = vld1q_u32(state);
    std::uint32_t e0 = state[4];
    for (; count != 0; --count, blocks += 64) {
        const uint32x4_t abcdSaved = abcd;
        const std::uint32_t eSaved = e0;
        uint32x4_t w[4];
        for (int i = 0; i < 4; ++i) w[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(blocks + 16 * i)));
        std::uint32_t e = e0;
        for (int g = 0; g < 20; ++g) {
            if (g >= 4) w[g & 3] = vsha1su1q_u32(vsha1su0q_u32(w[g & 3], w[(g + 1) & 3], w[(g + 2) & 3]), w[(g + 3) & 3]);
            // Unlike the x86 instruction, which takes its constant from the immediate, these need
            // it added to the words beforehand.
            const std::uint32_t k = g < 5 ? 0x5a827999 : g < 10 ? 0x6ed9eba1 : g < 15 ? 0x8f1bbcdc : 0xca62c1d6;
            const uint32x4_t wk = vaddq_u32(w[g & 3], vdupq_n_u32(k));
            // Must be taken before the rounds replace abcd: the rotated a becomes e of the next
            // group.
            const std::uint32_t eNext = vsha1h_u32(vgetq_lane_u32(abcd, 0));
            if (g < 5) {
                abcd = vsha1cq_u32(abcd, e, wk);
            } else if (g < 10 || g >= 15) {
                abcd = vsha1pq_u32(abcd, e, wk);
            } else {
                abcd = vsha1mq_u32(abcd, e, wk);
            }
            e = eNext;
        }
        e0 = e + eSaved;
        abcd = vaddq_u32(abcd, abcdSaved);
    }
    vst1q_u32(state, abcd);
    state[4] = e0;
}

void sha256BlocksArm(std::uint32_t* state, const unsigned char* blocks, std::size_t count)
{
    uint32x4_t abcd = vld1q_u32(state);
    uint32x4_t efgh = vld1q_u32(state + 4);
    for (; count != 0; --count, blocks += 64) {
        const uint32x4_t abcdSaved = abcd;
        const uint32x4_t efghSaved = efgh;
        uint32x4_t w[4];
        for (int i = 0; i < 4; ++i) w[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(blocks + 16 * i)));
        for (int g = 0; g < 16; ++g) {
            if (g >= 4) {
                w[g & 3] = vsha256su1q_u32(vsha256su0q_u32(w[g & 3], w[(g + 1) & 3]), w[(g + 2) & 3], w[(g + 3) & 3]);
            }
            const uint32x4_t wk = vaddq_u32(w[g & 3], vld1q_u32(kK256 + 4 * g));
            // The second instruction needs abcd as it was before the first one updated it.
            const uint32x4_t abcdBefore = abcd;
            abcd = vsha256hq_u32(abcd, efgh, wk);
            efgh = vsha256h2q_u32(efgh, abcdBefore, wk);
        }
        abcd = vaddq_u32(abcd, abcdSaved);
        efgh = vaddq_u32(efgh, efghSaved);
    }
    vst1q_u32(state, abcd);
    vst1q_u32(state + 4, efgh);
}

ShaInstructions detect()
{
    // The kernel reports the two features separately, so one pointer may be set while the other
    // stays null.
    const unsigned long caps = getauxval(AT_HWCAP);
    ShaInstructions found;
    if ((caps & HWCAP_SHA1) != 0) found.sha1 = sha1BlocksArm;
    if ((caps & HWCAP_SHA2) != 0) found.sha256 = sha256BlocksArm;
    return found;
}

#else

ShaInstructions detect() { return {}; }

#endif

} // namespace

const ShaInstructions& shaInstructions()
{
    // The function-local static makes the first call run detect() once, even with several threads,
    // and keeps the returned reference valid.
    static const ShaInstructions found = detect();
    return found;
}

} // namespace peltoapi::hash
