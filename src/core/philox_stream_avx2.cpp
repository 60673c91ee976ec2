// Philox4x32-10 on many counters at once: each word of the counter in its own vector, one block in
// the low half of each 64-bit lane, so that a lane's 32 x 32 -> 64-bit product is the round's low
// word (in the low half) and its high word one shift away; what the upper halves hold is never read
// (the products take the low halves only). Three groups of four blocks side by side keep the
// multipliers busy while a group waits for its products. The round and the key schedule are
// Random123's.

#if defined(__x86_64__)

#include <immintrin.h>

#include "core/philox_stream.h"

namespace zarp {

int philoxBlocksAvx2(const r123::Philox4x32::key_type& key, uint32_t eventLo, uint32_t eventHi,
                     uint64_t first, int blocks, uint32_t* out);

namespace {

constexpr int kRounds = 10;

struct RoundKeys {
    __m256i k0[kRounds], k1[kRounds];
};

// G groups of four blocks from block `first` on into out (16 G words).
template <int G>
__attribute__((target("avx2"), always_inline)) inline void philoxGroups(const RoundKeys& keys, __m256i c2,
                                                                        __m256i c3, uint64_t first,
                                                                        uint32_t* out) {
    const __m256i m0 = _mm256_set1_epi64x(PHILOX_M4x32_0), m1 = _mm256_set1_epi64x(PHILOX_M4x32_1);
    __m256i x0[G], x1[G], x2[G], x3[G];
    for (int g = 0; g < G; ++g) {
        const __m256i c = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<int64_t>(first + 4 * g)),
                                           _mm256_set_epi64x(3, 2, 1, 0));
        x0[g] = c;
        x1[g] = _mm256_srli_epi64(c, 32);
        x2[g] = c2;
        x3[g] = c3;
    }
    for (int r = 0; r < kRounds; ++r)
        for (int g = 0; g < G; ++g) {
            const __m256i p0 = _mm256_mul_epu32(x0[g], m0), p1 = _mm256_mul_epu32(x2[g], m1);
            x0[g] = _mm256_xor_si256(_mm256_srli_epi64(p1, 32), _mm256_xor_si256(x1[g], keys.k0[r]));
            x1[g] = p1;
            x2[g] = _mm256_xor_si256(_mm256_srli_epi64(p0, 32), _mm256_xor_si256(x3[g], keys.k1[r]));
            x3[g] = p0;
        }
    for (int g = 0; g < G; ++g) {
        // 64-bit lane l holds block 4 g + l: words 0 and 1, 2 and 3 side by side, then the blocks in order.
        const __m256i ab = _mm256_blend_epi32(x0[g], _mm256_slli_epi64(x1[g], 32), 0xAA);
        const __m256i cd = _mm256_blend_epi32(x2[g], _mm256_slli_epi64(x3[g], 32), 0xAA);
        const __m256i even = _mm256_unpacklo_epi64(ab, cd), odd = _mm256_unpackhi_epi64(ab, cd);
        __m256i* o = reinterpret_cast<__m256i*>(out + 16 * g);
        _mm256_storeu_si256(o, _mm256_permute2x128_si256(even, odd, 0x20));
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(even, odd, 0x31));
    }
}

}  // namespace

// Whole groups of four blocks from `first` on; returns the blocks done.
__attribute__((target("avx2"))) int philoxBlocksAvx2(const r123::Philox4x32::key_type& key, uint32_t eventLo,
                                                     uint32_t eventHi, uint64_t first, int blocks,
                                                     uint32_t* out) {
    RoundKeys keys;
    uint32_t k0 = key[0], k1 = key[1];
    for (int r = 0; r < kRounds; ++r) {
        keys.k0[r] = _mm256_set1_epi64x(k0);
        keys.k1[r] = _mm256_set1_epi64x(k1);
        k0 += PHILOX_W32_0;
        k1 += PHILOX_W32_1;
    }
    const __m256i c2 = _mm256_set1_epi64x(eventLo), c3 = _mm256_set1_epi64x(eventHi);
    int b = 0;
    for (; b + 12 <= blocks; b += 12) philoxGroups<3>(keys, c2, c3, first + b, out + 4 * b);
    for (; b + 4 <= blocks; b += 4) philoxGroups<1>(keys, c2, c3, first + b, out + 4 * b);
    return b;
}

}  // namespace zarp

#endif  // __x86_64__
