#include "reconstruction/lrf_generation_kernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace zarp {

namespace {

// The divider is the bottleneck of sqrt-and-divide, so t^-1/2 starts from the single-precision
// estimate and three Newton steps in double bring it to full double precision (a relative error of a
// few 1e-16); t^-3/2 is its cube.
inline __m128d invSqrt(__m128d t) {
    const __m128d half = _mm_set1_pd(0.5), threeHalves = _mm_set1_pd(1.5);
    __m128d y = _mm_cvtps_pd(_mm_rsqrt_ps(_mm_cvtpd_ps(t)));
    const __m128d ht = _mm_mul_pd(half, t);
    for (int k = 0; k < 3; ++k) y = _mm_mul_pd(y, _mm_sub_pd(threeHalves, _mm_mul_pd(ht, _mm_mul_pd(y, y))));
    return y;
}

}  // namespace

// Two-wide vectors with two accumulators: the order of the additions is fixed by the data alone.
double rowSumSse2(const double* a, int lo, int hi, double c) {
    int i = lo;
    __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd();
    const __m128d vc = _mm_set1_pd(c);
    for (; i + 3 <= hi; i += 4) {
        const __m128d y0 = invSqrt(_mm_add_pd(_mm_loadu_pd(a + i), vc));
        const __m128d y1 = invSqrt(_mm_add_pd(_mm_loadu_pd(a + i + 2), vc));
        acc0 = _mm_add_pd(acc0, _mm_mul_pd(y0, _mm_mul_pd(y0, y0)));
        acc1 = _mm_add_pd(acc1, _mm_mul_pd(y1, _mm_mul_pd(y1, y1)));
    }
    if (i + 1 <= hi) {
        const __m128d y = invSqrt(_mm_add_pd(_mm_loadu_pd(a + i), vc));
        acc0 = _mm_add_pd(acc0, _mm_mul_pd(y, _mm_mul_pd(y, y)));
        i += 2;
    }
    if (i == hi) {
        // The last element alone: its lane of the vector, the other lane discarded.
        const __m128d y = invSqrt(_mm_add_pd(_mm_set_pd(0.0, a[i]), vc));
        acc1 = _mm_add_pd(acc1, _mm_move_sd(_mm_setzero_pd(), _mm_mul_pd(y, _mm_mul_pd(y, y))));
    }
    const __m128d acc = _mm_add_pd(acc0, acc1);
    double lanes[2];
    _mm_storeu_pd(lanes, acc);
    return lanes[0] + lanes[1];
}

}  // namespace zarp

#endif  // __SSE2__
