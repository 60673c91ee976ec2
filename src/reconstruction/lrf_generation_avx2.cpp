/*
 * Sums (a[i] + c)^-1.5 over the inclusive range lo..hi, eight elements per step into two
 * accumulators. At most one group of four follows, and the rest goes to the two-wide form.
 */
#include "reconstruction/lrf_generation_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace zarp {

namespace {

// t^-3/2 as in the two-wide form, the Newton steps with fused multiply-adds.
__attribute__((target("avx2,fma"), always_inline)) inline __m256d invSqrtCube(__m256d t) {
    const __m256d half = _mm256_set1_pd(0.5), threeHalves = _mm256_set1_pd(1.5);
    // t must be positive and within float range: at t = 0 the estimate is infinite, and the first
    // Newton step turns it into NaN.
    __m256d y = _mm256_cvtps_pd(_mm_rsqrt_ps(_mm256_cvtpd_ps(t)));
    const __m256d ht = _mm256_mul_pd(half, t);
    for (int k = 0; k < 3; ++k) y = _mm256_mul_pd(y, _mm256_fnmadd_pd(ht, _mm256_mul_pd(y, y), threeHalves));
    return _mm256_mul_pd(y, _mm256_mul_pd(y, y));
}

}  // namespace

__attribute__((target("avx2,fma"))) double rowSumAvx2(const double* a, int lo, int hi, double c) {
    int i = lo;
    __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd();
    const __m256d vc = _mm256_set1_pd(c);
    for (; i + 7 <= hi; i += 8) {
        acc0 = _mm256_add_pd(acc0, invSqrtCube(_mm256_add_pd(_mm256_loadu_pd(a + i), vc)));
        acc1 = _mm256_add_pd(acc1, invSqrtCube(_mm256_add_pd(_mm256_loadu_pd(a + i + 4), vc)));
    }
    if (i + 3 <= hi) {
        acc0 = _mm256_add_pd(acc0, invSqrtCube(_mm256_add_pd(_mm256_loadu_pd(a + i), vc)));
        i += 4;
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, _mm256_add_pd(acc0, acc1));
    double total = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    // With lo = 0 and hi = 14, the loop takes 0..7, the single group 8..11, and 12..14 remain
    // here.
    if (i <= hi) total += rowSumSse2(a, i, hi, c);
    return total;
}

}  // namespace zarp

#endif  // __x86_64__
