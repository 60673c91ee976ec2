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

void solidAngleSigma(const RunState& s, double& sigmaX, double& sigmaY) {
    sigmaX = sigmaY = 0.0;
    const double E = static_cast<double>(s.optics.ExpectedTotal);
    if (E == 0.0) return;
    double cx = 0.0, cy = 0.0;
    for (int k = 1; k <= s.pm.Count; ++k) {
        if (!s.pm.Active[k]) continue;
        cx += s.pm.ExpectedPe[k] * s.pm.X[k] / E;
        cy += s.pm.ExpectedPe[k] * s.pm.Y[k] / E;
    }
    double vx = 0.0, vy = 0.0;
    for (int k = 1; k <= s.pm.Count; ++k) {
        if (!s.pm.Active[k]) continue;
        const double dx = (s.pm.X[k] - cx) / E, dy = (s.pm.Y[k] - cy) / E;
        vx += s.pm.ExpectedPe[k] * dx * dx;
        vy += s.pm.ExpectedPe[k] * dy * dy;
    }
    sigmaX = std::sqrt(vx);
    sigmaY = std::sqrt(vy);
}

void ensureScreenBins(RunState& s) {
    ScreenBinCounts& b = s.ScreenBins;
    if (b.created) return;
    b.bin = std::max(1, s.detView.iScreenBins);
    b.nx = std::max(1, s.detView.pictureWidth / b.bin);
    b.ny = std::max(1, s.detView.pictureHeight / b.bin);
    b.counts.assign(static_cast<size_t>(b.nx + 1) * static_cast<size_t>(b.ny + 1), 0);
    b.created = true;
}

bool screenBinOf(const RunState& s, double x, double y, int& bx, int& by) {
    const ScreenBinCounts& b = s.ScreenBins;
    if (!b.created) return false;
    const auto& v = s.detView;
    const double scale = 0.2 * v.seMagni;  // pixels per mm
    const double px = static_cast<double>(roundToInt(x * 0.001 * scale) + v.pictureWidth / 2 + v.panX);
    const double py = static_cast<double>(roundToInt(y * 0.001 * scale) + v.pictureHeight / 2 + v.panY);
    // Pixels left of or above the picture belong to no bin (truncation alone would fold the first
    // negative bin onto bin 0).
    if (px < 0.0 || py < 0.0) return false;
    const double fx = std::floor(px / b.bin), fy = std::floor(py / b.bin);
    if (fx >= b.nx || fy >= b.ny) return false;
    bx = static_cast<int>(fx);
    by = static_cast<int>(fy);
    return true;
}

void countInScreenBins(RunState& s, double x, double y) {
    int bx, by;
    if (screenBinOf(s, x, y, bx, by)) ++s.ScreenBins.counts[static_cast<size_t>(bx + by * s.ScreenBins.nx)];
}

void rebuildScreenBins(RunState& s) {
    if (!s.ScreenBins.created) return;
    std::fill(s.ScreenBins.counts.begin(), s.ScreenBins.counts.end(), 0);
    for (const TOneEvent& e : s.events.records) countInScreenBins(s, e.X, e.Y);
    s.detView.screenBinsStale = false;
}

}  // namespace zarp
