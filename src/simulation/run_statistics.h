#pragma once
// Statistics of a repeated run at one source position, the resolution expected from photon
// statistics, and the screen-bin counts of the registered events on the detector view.

#include <cstdint>

#include "geometry/pm_array.h"
#include "reconstruction/event_list.h"
#include "simulation/run_records.h"
#include "view/detector_view_state.h"

namespace zarp {

struct MeanSigma {
    double meanX = 0.0, meanY = 0.0;
    double sigmaX = 0.0, sigmaY = 0.0;
};

// Mean and sample standard deviation (N - 1) of the first n positions; sigmas 0 when n is 1.
MeanSigma meanAndSigma(const double* x, const double* y, int n);

// The spread of the CoG expected from the photoelectron statistics of the expected signals: with
// E = ExpectedTotal and the expected-signal centroid X, sigma_x = sqrt(sum Pe_k ((X_k - X) / E)^2)
// over the active PMs, likewise y. Zero when nothing is expected.
void solidAngleSigma(const PmArray& pm, int64_t expectedTotal, double& sigmaX, double& sigmaY);

// ScreenBins: made once for the picture size of that moment with bins of iScreenBins pixels.
void ensureScreenBins(ScreenBinCounts& b, const DetectorViewState& v);

// The screen bin of a reconstructed position with the current view transform; false outside the
// grid (the picture and the partial bins at its right and bottom edges).
bool screenBinOf(const ScreenBinCounts& b, const DetectorViewState& v, double x, double y, int& bx, int& by);

// Counts one event; nothing when its bin is outside the grid.
void countInScreenBins(ScreenBinCounts& b, const DetectorViewState& v, double x, double y);

// The view moved, zoomed or its bins changed: the counts are rebuilt from the registered events
// (the grid keeps its size).
void rebuildScreenBins(ScreenBinCounts& b, DetectorViewState& v, const EventList& events);

}  // namespace zarp
