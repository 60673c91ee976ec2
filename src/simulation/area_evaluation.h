#pragma once
// "Evaluate reconstruction": the reconstructed node positions of the area scan from the noise-free
// expected signals (the LRF values at every node) by their stretched centre of gravity, with no
// random numbers, on several threads with the result of one.

#include "geometry/detector_settings.h"
#include "geometry/pm_array.h"
#include "reconstruction/lrf_store.h"
#include "simulation/area_scan.h"

namespace zarp {

struct EvaluationInputs {
    const PmArray& pm;
    const DetectorSettings& det;
    const LrfLookup& lookup;  // factors: area and gain where simulated but unknown to the reconstruction
    bool by2D = false;        // the 2D LRF by angle
    double sx = 1.0, sy = 1.0;
    int threads = 1;
};

// Reconstructed and main-PM maps of every node of m.grid (the other maps are left as they are), and
// the largest LRF bin any node read, trunc(distance / 100) over its active PMs: beyond the span the
// LRF is to be lengthened and the nodes evaluated again. The nodes are split into contiguous blocks,
// one per thread (fewer for a small grid), run on threads kept waiting between evaluations; each node
// is computed alone and the largest bin is a maximum, so neither depends on the number of threads.
int evaluateNodes(const EvaluationInputs& in, AreaMaps& m);

}  // namespace zarp
