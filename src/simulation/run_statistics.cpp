/*
 * Computes the spread of reconstructed positions, the spread expected from the light sharing among
 * PMs, and the event counts per screen bin. The first two are plain calculations on their
 * arguments. The bins have a life of their own: ensureScreenBins sizes them once,
 * countInScreenBins adds events through screenBinOf, and rebuildScreenBins recounts the stored
 * events when the view has changed.
 */
#include "simulation/run_statistics.h"

#include <algorithm>
#include <cmath>

#include "core/text_format.h"

namespace zarp {

MeanSigma meanAndSigma(const double* x, const double* y, int n) {
    MeanSigma m;
    if (n <= 0) return m;
    double sx = 0.0, sy = 0.0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
    }
    m.meanX = sx / n;
    m.meanY = sy / n;
    // A single event has no spread, and going on would divide by n - 1 = 0; the sigmas keep their
    // initial values.
    if (n == 1) return m;
    double vx = 0.0, vy = 0.0;
    for (int i = 0; i < n; ++i) {
        vx += (x[i] - m.meanX) * (x[i] - m.meanX);
        vy += (y[i] - m.meanY) * (y[i] - m.meanY);
    }
    m.sigmaX = std::sqrt(vx / (n - 1));
    m.sigmaY = std::sqrt(vy / (n - 1));
    return m;
}

// Gives the standard deviation of the signal-weighted centroid when each PM's count varies as
// Poisson, with variance equal to its expectation. Two PMs at -10 and 10 expecting 50 each have E
// = 100 and centroid 0; each adds 50 * 0.1 * 0.1 = 0.5, so sigma is 1. expectedTotal must be the
// sum over the active PMs, or the centroid is off.
void solidAngleSigma(const PmArray& pm, int64_t expectedTotal, double& sigmaX, double& sigmaY) {
    sigmaX = sigmaY = 0.0;
    const double E = static_cast<double>(expectedTotal);
    if (E == 0.0) return;
    double cx = 0.0, cy = 0.0;
    for (int k = 1; k <= pm.Count; ++k) {
        if (!pm.Active[k]) continue;
        cx += pm.ExpectedPe[k] * pm.X[k] / E;
        cy += pm.ExpectedPe[k] * pm.Y[k] / E;
    }
    double vx = 0.0, vy = 0.0;
    for (int k = 1; k <= pm.Count; ++k) {
        if (!pm.Active[k]) continue;
        const double dx = (pm.X[k] - cx) / E, dy = (pm.Y[k] - cy) / E;
        vx += pm.ExpectedPe[k] * dx * dx;
        vy += pm.ExpectedPe[k] * dy * dy;
    }
    sigmaX = std::sqrt(vx);
    sigmaY = std::sqrt(vy);
}

void ensureScreenBins(ScreenBinCounts& b, const DetectorViewState& v) {
    // Existing bins keep their size even if the picture or the bin setting changes, until created
    // is cleared elsewhere.
    if (b.created) return;
    b.bin = std::max(1, v.iScreenBins);
    b.nx = std::max(1, v.pictureWidth / b.bin);
    b.ny = std::max(1, v.pictureHeight / b.bin);
    b.counts.assign(static_cast<size_t>(b.nx + 1) * static_cast<size_t>(b.ny + 1), 0);
    b.created = true;
}

bool screenBinOf(const ScreenBinCounts& b, const DetectorViewState& v, double x, double y, int& bx, int& by) {
    if (!b.created) return false;
    const double scale = 0.2 * v.seMagni;  // pixels per mm
    // Micrometres become millimetres, then pixels from the picture's centre plus the pan. With
    // seMagni 10 the scale is 2, so x = 5000 lies 10 pixels right of centre; in an unpanned
    // picture 400 wide that is pixel 210, bin 10 for bins of 20.
    const double px = static_cast<double>(roundToInt(x * 0.001 * scale) + v.pictureWidth / 2 + v.panX);
    const double py = static_cast<double>(roundToInt(y * 0.001 * scale) + v.pictureHeight / 2 + v.panY);
    // Pixels left of or above the picture belong to no bin (truncation alone would fold the first
    // negative bin onto bin 0).
    if (px < 0.0 || py < 0.0) return false;
    const double fx = std::floor(px / b.bin), fy = std::floor(py / b.bin);
    // A strip narrower than one bin at the right or bottom edge is not counted: a width of 410
    // with bins of 20 gives nx = 20, and pixels 400 to 409 fall outside.
    if (fx >= b.nx || fy >= b.ny) return false;
    bx = static_cast<int>(fx);
    by = static_cast<int>(fy);
    return true;
}

void countInScreenBins(ScreenBinCounts& b, const DetectorViewState& v, double x, double y) {
    int bx, by;
    if (screenBinOf(b, v, x, y, bx, by)) ++b.counts[static_cast<size_t>(bx + by * b.nx)];
}

void rebuildScreenBins(ScreenBinCounts& b, DetectorViewState& v, const EventList& events) {
    if (!b.created) return;
    // Clearing first keeps events already counted from being counted twice.
    std::fill(b.counts.begin(), b.counts.end(), 0);
    for (const TOneEvent& e : events.records) countInScreenBins(b, v, e.X, e.Y);
    v.screenBinsStale = false;
}

}  // namespace zarp
