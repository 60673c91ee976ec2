/*
 * Maps area-scan nodes to picture rectangles and detector points back to nodes, and finds the
 * value range that colours a resolution map. The range skips the cells that resolutionCellShown
 * rejects, so hidden cells don't stretch the colours.
 */
#include "view/scan_layers.h"

#include <algorithm>
#include <cmath>

namespace zarp {

PixelRect scanCellRect(const ViewTransform& t, const ScanLayerGrid& g, int a, int b) {
    const double half = g.step / 2.0;
    // Two opposite corners are transformed; the minimum and absolute difference below give a
    // proper rectangle even if the transform flips an axis.
    const PixelPoint p0 = t.toPicture(g.nodeX(a) - half, g.nodeY(b) - half);
    const PixelPoint p1 = t.toPicture(g.nodeX(a) + half, g.nodeY(b) + half);
    PixelRect r;
    r.x = std::min(p0.x, p1.x);
    r.y = std::min(p0.y, p1.y);
    r.width = std::max(1, std::abs(p1.x - p0.x));
    r.height = std::max(1, std::abs(p1.y - p0.y));
    return r;
}

bool resolutionRange(const int32_t* values, int n, double& low, double& high) {
    // Without event counts each cell is treated as uncounted (-1), so the minimum of 1 has no
    // effect.
    return resolutionRange(values, nullptr, n, 1, low, high);
}

bool resolutionCellShown(int32_t value, int32_t events, int32_t minEvents) {
    return value != 0 && (events < 0 || events >= minEvents);
}

bool resolutionRange(const int32_t* values, const int32_t* events, int n, int32_t minEvents, double& low,
                     double& high) {
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (!resolutionCellShown(values[i], events ? events[i] : -1, minEvents)) continue;
        if (!any) {
            // The first shown cell seeds both limits; if there is none, low and high stay
            // untouched.
            low = high = values[i];
            any = true;
        }
        low = std::min<double>(low, values[i]);
        high = std::max<double>(high, values[i]);
    }
    return any;
}

int scanNodeAt(const ScanLayerGrid& g, double x, double y) {
    if (g.nx <= 0 || g.ny <= 0 || g.step <= 0.0) return -1;
    // Adding 0.5 centres cells on nodes: with x0 = 0 and step 1000, x = 1499 gives node 1 and x =
    // 1500 node 2.
    const double fa = std::floor((x - g.x0) / g.step + 0.5), fb = std::floor((y - g.y0) / g.step + 0.5);
    // Tested while still floating point, so a far-off point is rejected before the conversion to
    // int could overflow.
    if (fa < 0 || fb < 0 || fa >= g.nx || fb >= g.ny) return -1;
    return static_cast<int>(fb) * g.nx + static_cast<int>(fa);
}

std::string scanReadout(int32_t resX, int32_t resY, int32_t dispX, int32_t dispY) {
    return "  ResX: " + std::to_string(resX) + " ResY " + std::to_string(resY) +
           "  DistX: " + std::to_string(dispX) + " DistY: " + std::to_string(dispY);
}

}  // namespace zarp
