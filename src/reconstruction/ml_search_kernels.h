#pragma once
// What the plain grid search (ml_search.cpp) and its four-wide form (ml_search_avx2.cpp) share.
// MlGridSearch takes the vector form where the SIMD level has AVX2; it finds the same node, energy
// factor and code as the plain search.

#include <cstdint>

#include "core/host.h"
#include "reconstruction/ml_search.h"

namespace zarp {

// An expected value of exactly 0: an internal error that ends the program.
[[noreturn]] void zeroResponse(Host* host);

// The end of every grid search: the best node is the result when it lies strictly inside the zone
// (code kMlFound, p set); on its border (code kMlOnBorder, p unchanged) the maximum may be outside.
int finishSearch(int n, double step, double x0, double y0, double bestX, double bestY, double bestE,
                 int32_t iNE, MlPoint& p);

// The longest grid row the vector form holds (n <= 41); wider grids take the general form.
inline constexpr int kRowNodes = 84;

#if defined(__x86_64__)
// MlGridSearch for a 1D LRF on a grid whose every node lies within the span, 2n + 1 <= kRowNodes;
// only on processors with AVX2.
int gridSearch1DAvx2(const MlEvent& ev, int n, double step, bool reconstructEnergy, int32_t iNE, MlPoint& p);
#endif

}  // namespace zarp
