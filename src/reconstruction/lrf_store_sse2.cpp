/*
 * Computes the expected signals of a node's PMs two at a time, writing one value per PM to the
 * output. The 2D form folds the absolute offsets from each PM into one symmetry sector and reads
 * the nearest cell of a shared table; the 1D form interpolates linearly in each PM's own table by
 * distance. Both then scale by the PM's factor and the energy factor. The node's arrays must be
 * 16-byte aligned and, for an odd count, readable one element past the end, since the last step
 * still loads a full pair.
 */
#include "reconstruction/lrf_store_kernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include "core/numeric.h"

namespace zarp {

namespace {

inline __m128d select2(__m128d mask, __m128d yes, __m128d no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

// Bin to cell index as toSectorCell: round half to even, held at the last bin (a NaN too).
inline __m128d cellIndex2(__m128d row, __m128d column) {
    const __m128d hundredth = _mm_set1_pd(0.01), shift = _mm_set1_pd(kRoundEvenShift);
    const __m128d last = _mm_set1_pd(kNodeLastBin);
    // Adding and removing the shift drops the fraction: column 250 gives 2.5 and cell 2, 350 gives
    // 3.5 and cell 4.
    const __m128d c = _mm_min_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(column, hundredth), shift), shift), last);
    const __m128d r = _mm_min_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(row, hundredth), shift), shift), last);
    return _mm_add_pd(_mm_mul_pd(r, _mm_set1_pd(kNodeRowLength)), c);  // whole numbers below 2^24: exact
}

template <SectorKind Sector>
void signals2DSse2(const NodePms& p, double x, double y, double energyFactor, double* out) {
    const __m128d vx = _mm_set1_pd(x), vy = _mm_set1_pd(y), ef = _mm_set1_pd(energyFactor);
    // -0.0 has just the sign bit set, so andnot with it yields the absolute value.
    const __m128d sign = _mm_set1_pd(-0.0);
    const double* T = p.table2D;
    const int n = p.count;
    for (int i = 0; i < n; i += 2) {
        const __m128d a = _mm_andnot_pd(sign, _mm_sub_pd(_mm_load_pd(p.X + i), vx));
        const __m128d c = _mm_andnot_pd(sign, _mm_sub_pd(_mm_load_pd(p.Y + i), vy));
        __m128d row, column;
        if constexpr (Sector == SectorKind::Deg45) {
            row = _mm_min_pd(c, a);
            column = _mm_max_pd(a, c);
        } else {
            const __m128d half = _mm_set1_pd(0.5), cos30 = _mm_set1_pd(0.866);
            // With a = c = 100 the test fails (100 < 173.205), and the rotation gives row |50 -
            // 86.6| = 36.6 and column 50 + 86.6 = 136.6.
            const __m128d inSector = _mm_cmpge_pd(a, _mm_mul_pd(_mm_set1_pd(1.73205), c));
            const __m128d rotRow = _mm_andnot_pd(sign, _mm_sub_pd(_mm_mul_pd(half, c), _mm_mul_pd(cos30, a)));
            const __m128d rotColumn = _mm_add_pd(_mm_mul_pd(half, a), _mm_mul_pd(cos30, c));
            row = select2(inSector, c, rotRow);
            column = select2(inSector, a, rotColumn);
            if (_mm_movemask_pd(_mm_cmpgt_pd(row, column))) [[unlikely]]
                sectorFoldFailed(*p.host);
        }
        const __m128i cell = _mm_cvttpd_epi32(cellIndex2(row, column));
        // SSE2 has no gather, so each index is moved out separately; _mm_set_pd takes the upper
        // lane first.
        const __m128d v =
            _mm_set_pd(T[_mm_cvtsi128_si32(_mm_shuffle_epi32(cell, 1))], T[_mm_cvtsi128_si32(cell)]);
        const __m128d r = _mm_mul_pd(_mm_mul_pd(v, _mm_load_pd(p.factor + i)), ef);
        // For an odd count the last pair stores its low lane alone, leaving out[n] untouched.
        if (i + 2 <= n)
            _mm_storeu_pd(out + i, r);
        else
            _mm_store_sd(out + i, r);
    }
}

}  // namespace

void ExpectedSignals1DSse2(const NodePms& p, double x, double y, double energyFactor, double* out) {
    const __m128d vx = _mm_set1_pd(x), vy = _mm_set1_pd(y), maxU = _mm_set1_pd(p.maxU);
    const __m128d hundredth = _mm_set1_pd(0.01), ef = _mm_set1_pd(energyFactor);
    const int n = p.count;
    for (int i = 0; i < n; i += 2) {
        const __m128d dx = _mm_sub_pd(_mm_load_pd(p.X + i), vx);
        const __m128d dy = _mm_sub_pd(_mm_load_pd(p.Y + i), vy);
        __m128d u = _mm_mul_pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy))), hundredth);
        // The clamp must come before the truncation: it bounds b, and the loads below also read
        // entry b + 1.
        u = _mm_min_pd(u, maxU);
        const __m128i b = _mm_cvttpd_epi32(u);
        // L(b) and L(b + 1) of each PM in one load.
        const __m128d q0 = _mm_loadu_pd(p.table[i] + _mm_cvtsi128_si32(b));
        const __m128d q1 = _mm_loadu_pd(p.table[i + 1] + _mm_cvtsi128_si32(_mm_shuffle_epi32(b, 1)));
        // Regroups the two loads from per PM to per bin. A distance of 250 gives u = 2.5, b = 2
        // and frac = 0.5, halfway between L(2) and L(3).
        const __m128d lo = _mm_unpacklo_pd(q0, q1), hi = _mm_unpackhi_pd(q0, q1);
        const __m128d frac = _mm_sub_pd(u, _mm_cvtepi32_pd(b));
        const __m128d v = _mm_add_pd(lo, _mm_mul_pd(_mm_sub_pd(hi, lo), frac));
        const __m128d r = _mm_mul_pd(_mm_mul_pd(v, _mm_load_pd(p.factor + i)), ef);
        if (i + 2 <= n)
            _mm_storeu_pd(out + i, r);
        else
            _mm_store_sd(out + i, r);
    }
}

void ExpectedSignals2DSse2(const NodePms& p, double x, double y, double energyFactor, double* out) {
    if (p.sector == SectorKind::Deg45)
        signals2DSse2<SectorKind::Deg45>(p, x, y, energyFactor, out);
    else
        signals2DSse2<SectorKind::Deg30>(p, x, y, energyFactor, out);
}

}  // namespace zarp

#endif  // __SSE2__
