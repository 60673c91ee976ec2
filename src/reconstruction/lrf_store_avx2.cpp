#include "reconstruction/lrf_store_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "core/numeric.h"

namespace zarp {

namespace {

// Stores the first `lanes` (1 to 4) values of r: the last vector of a list whose length is not a
// multiple of four.
__attribute__((target("avx2"))) inline void storeLanes(double* out, __m256d r, int lanes) {
    const __m256i on = _mm256_cmpgt_epi64(_mm256_set1_epi64x(lanes), _mm256_set_epi64x(3, 2, 1, 0));
    _mm256_maskstore_pd(out, on, r);
}

// Two passes over the PMs: the cell indices of all of them first, then the table reads. Most reads
// miss the first-level cache (the cells of one PM at neighbouring coarse nodes are ten bins apart);
// with every address known before the first read the processor keeps many of them under way, instead
// of as many as fit its window between the arithmetic.
template <SectorKind Sector>
__attribute__((target("avx2"))) void signals2DAvx2(const NodePms& p, double x, double y, double energyFactor,
                                                   double* out) {
    const int n = p.count;
    alignas(32) int cells[NodePms::kCapacity];
    const __m256d vx = _mm256_set1_pd(x), vy = _mm256_set1_pd(y);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d hundredth = _mm256_set1_pd(0.01), shift = _mm256_set1_pd(kRoundEvenShift);
    const __m256d last = _mm256_set1_pd(kNodeLastBin), rowLength = _mm256_set1_pd(kNodeRowLength);
    for (int i = 0; i < n; i += 4) {
        const __m256d a = _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_load_pd(p.X + i), vx));
        const __m256d c = _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_load_pd(p.Y + i), vy));
        __m256d row, column;
        if constexpr (Sector == SectorKind::Deg45) {
            row = _mm256_min_pd(c, a);
            column = _mm256_max_pd(a, c);
        } else {
            // Both candidates, then the one the comparison picks (false for a NaN: the rotated one).
            const __m256d half = _mm256_set1_pd(0.5), cos30 = _mm256_set1_pd(0.866);
            const __m256d inSector = _mm256_cmp_pd(a, _mm256_mul_pd(_mm256_set1_pd(1.73205), c), _CMP_GE_OQ);
            const __m256d rotRow =
                _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_mul_pd(half, c), _mm256_mul_pd(cos30, a)));
            const __m256d rotColumn = _mm256_add_pd(_mm256_mul_pd(half, a), _mm256_mul_pd(cos30, c));
            row = _mm256_blendv_pd(rotRow, c, inSector);
            column = _mm256_blendv_pd(rotColumn, a, inSector);
            if (_mm256_movemask_pd(_mm256_cmp_pd(row, column, _CMP_GT_OQ))) [[unlikely]]
                sectorFoldFailed(*p.host);
        }
        // toSectorCell: round half to even, held at the last bin (a NaN too).
        const __m256d cc =
            _mm256_min_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(column, hundredth), shift), shift), last);
        const __m256d rr =
            _mm256_min_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(row, hundredth), shift), shift), last);
        // Whole numbers below 2^24: the index in double is exact.
        _mm_store_si128(reinterpret_cast<__m128i*>(cells + i),
                        _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(rr, rowLength), cc)));
    }
    const double* T = p.table2D;
    const __m256d ef = _mm256_set1_pd(energyFactor);
    for (int i = 0; i < n; i += 4) {
        const __m128d v01 = _mm_loadh_pd(_mm_load_sd(T + cells[i]), T + cells[i + 1]);
        const __m128d v23 = _mm_loadh_pd(_mm_load_sd(T + cells[i + 2]), T + cells[i + 3]);
        const __m256d v = _mm256_insertf128_pd(_mm256_castpd128_pd256(v01), v23, 1);
        const __m256d r = _mm256_mul_pd(_mm256_mul_pd(v, _mm256_load_pd(p.factor + i)), ef);
        if (i + 4 <= n)
            _mm256_storeu_pd(out + i, r);
        else
            storeLanes(out + i, r, n - i);
    }
}

}  // namespace

// Two passes as well: the square roots of all PMs first, then the table reads. With both in one loop
// the roots' long latency sits in every chain from a PM's centre to its value, and the processor's
// window holds too few such chains to keep the root unit busy.
__attribute__((target("avx2"))) void ExpectedSignals1DAvx2(const NodePms& p, double x, double y,
                                                           double energyFactor, double* out) {
    const int n = p.count;
    alignas(32) int bin[NodePms::kCapacity];
    alignas(32) double frac[NodePms::kCapacity];
    const __m256d vx = _mm256_set1_pd(x), vy = _mm256_set1_pd(y), maxU = _mm256_set1_pd(p.maxU);
    const __m256d hundredth = _mm256_set1_pd(0.01);
    for (int i = 0; i < n; i += 4) {
        const __m256d dx = _mm256_sub_pd(_mm256_load_pd(p.X + i), vx);
        const __m256d dy = _mm256_sub_pd(_mm256_load_pd(p.Y + i), vy);
        __m256d u = _mm256_mul_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy))),
                                  hundredth);
        u = _mm256_min_pd(u, maxU);
        const __m128i b = _mm256_cvttpd_epi32(u);
        _mm_store_si128(reinterpret_cast<__m128i*>(bin + i), b);
        _mm256_store_pd(frac + i, _mm256_sub_pd(u, _mm256_cvtepi32_pd(b)));
    }
    const __m256d ef = _mm256_set1_pd(energyFactor);
    for (int i = 0; i < n; i += 4) {
        // L(b) and L(b + 1) of each PM in one load, then regrouped into the b and the b + 1 vector.
        const __m128d q0 = _mm_loadu_pd(p.table[i] + bin[i]);
        const __m128d q1 = _mm_loadu_pd(p.table[i + 1] + bin[i + 1]);
        const __m128d q2 = _mm_loadu_pd(p.table[i + 2] + bin[i + 2]);
        const __m128d q3 = _mm_loadu_pd(p.table[i + 3] + bin[i + 3]);
        const __m256d q02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(q0), q2, 1);
        const __m256d q13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(q1), q3, 1);
        const __m256d lo = _mm256_unpacklo_pd(q02, q13), hi = _mm256_unpackhi_pd(q02, q13);
        const __m256d v = _mm256_add_pd(lo, _mm256_mul_pd(_mm256_sub_pd(hi, lo), _mm256_load_pd(frac + i)));
        const __m256d r = _mm256_mul_pd(_mm256_mul_pd(v, _mm256_load_pd(p.factor + i)), ef);
        if (i + 4 <= n)
            _mm256_storeu_pd(out + i, r);
        else
            storeLanes(out + i, r, n - i);
    }
}

void ExpectedSignals2DAvx2(const NodePms& p, double x, double y, double energyFactor, double* out) {
    if (p.sector == SectorKind::Deg45)
        signals2DAvx2<SectorKind::Deg45>(p, x, y, energyFactor, out);
    else
        signals2DAvx2<SectorKind::Deg30>(p, x, y, energyFactor, out);
}

}  // namespace zarp

#endif  // __x86_64__
