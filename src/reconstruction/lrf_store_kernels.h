#pragma once
// The per-node LRF lookups by instruction set: the plain loop (the reference, lrf_store.cpp), two PMs
// per vector with SSE2 (lrf_store_sse2.cpp), four with AVX2 (lrf_store_avx2.cpp). ExpectedSignals1D
// and ExpectedSignals2D choose among them by the SIMD level; tests and benchmarks call them directly
// (the AVX2 forms only where processorSimdLevel() has AVX2).
//
// Every lane runs the operations of the single lookup in its order (the vector code is compiled for
// AVX2 alone, without fused multiply-adds, so nothing is contracted), and each value is the single
// lookup's to the last bit. The conditionals map onto min, max and ordered comparisons with their
// unordered (NaN) cases as in the scalar code: min(u, maxU) is u < maxU ? u : maxU, maxU for a NaN;
// the 45-degree fold's row min(c, a) is c < a ? c : a and its column max(a, c) is a > c ? a : c, which
// give a and c for a NaN as a >= c ? (c, a) : (a, c) does (and the same value where a == c); the
// 30-degree test a >= 1.73205 c is false for a NaN, which takes the rotated offset. The cells round
// half to even as toSectorCell does, by adding and removing kRoundEvenShift.

#include "reconstruction/lrf_store.h"

namespace zarp {

// The last bin and the row length of the 2D table, as doubles for the vector arithmetic.
inline constexpr double kNodeLastBin = kResponseLastBin;
inline constexpr double kNodeRowLength = kResponsePoints;

void ExpectedSignals1DScalar(const NodePms& p, double x, double y, double energyFactor, double* out);
void ExpectedSignals2DScalar(const NodePms& p, double x, double y, double energyFactor, double* out);
#if defined(__SSE2__)
void ExpectedSignals1DSse2(const NodePms& p, double x, double y, double energyFactor, double* out);
void ExpectedSignals2DSse2(const NodePms& p, double x, double y, double energyFactor, double* out);
#endif
#if defined(__x86_64__)
void ExpectedSignals1DAvx2(const NodePms& p, double x, double y, double energyFactor, double* out);
void ExpectedSignals2DAvx2(const NodePms& p, double x, double y, double energyFactor, double* out);
#endif

}  // namespace zarp
