#pragma once
// The inner loop of the LRF generation, sum of 1 / t^1.5 over t = a[i] + c for i in [lo, hi], by
// instruction set: the plain loop (lrf_generation.cpp), two-wide vectors (lrf_generation_sse2.cpp),
// four-wide vectors with fused multiply-adds (lrf_generation_avx2.cpp).
//
// Unlike the other vector kernels these are not the plain loop bit for bit: the vector forms take
// t^-1/2 from the single-precision estimate and three Newton steps (a relative error of a few 1e-16,
// the plain loop's root and division about one rounding), and each form adds in its own fixed order.
// Every form's order is fixed by the data alone, so one form gives the same bits on any number of
// threads; the LRF of a run depends on the SIMD level in the last bits only.

#include "core/cpu_features.h"

namespace zarp {

using RowSumFn = double (*)(const double* a, int lo, int hi, double c);

double rowSumScalar(const double* a, int lo, int hi, double c);
#if defined(__SSE2__)
double rowSumSse2(const double* a, int lo, int hi, double c);
#endif
#if defined(__x86_64__)
// Processors with AVX2 and FMA only; the tail of fewer than four elements goes through rowSumSse2.
double rowSumAvx2(const double* a, int lo, int hi, double c);
#endif

// The form of a level (the four-wide one also needs FMA).
RowSumFn rowSumFor(SimdLevel level);

}  // namespace zarp
