#pragma once
// Minimum and maximum of two doubles as the processor's own instructions, for hot loops where the
// plain conditional would become a jump whose direction is data-dependent. The operand order is that
// of those instructions: the second operand is returned when either is a NaN.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarp {

// x < y ? x : y
[[gnu::always_inline]] inline double lowerOf(double x, double y) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(x), _mm_set_sd(y)));
#else
    return x < y ? x : y;
#endif
}

// x > y ? x : y
[[gnu::always_inline]] inline double upperOf(double x, double y) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(x), _mm_set_sd(y)));
#else
    return x > y ? x : y;
#endif
}

}  // namespace zarp
