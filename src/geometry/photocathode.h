#pragma once
// Photocathode shapes and the SiPM pixel grid: where on a PM a point lies.

#include <cmath>
#include <cstddef>

#include "geometry/pm_array.h"

namespace zarp {

// 1 / 0.866: the hexagon's slanted sides rise by h/2 over 0.866 h.
inline constexpr double kHexSlope = 1.1547344110854503;

// Inside tests for a point (dx, dy) from the PM centre; h is half the size (iPMTd / 2). All
// inequalities are strict: a point on the outline is not on the photocathode. The comparisons are
// joined bitwise rather than by jumps: in the photon step whether a photon lands on a photocathode
// is a coin toss, and so is every comparison in it.
inline bool insideRound(double hSq, double dx, double dy) {
    return dx * dx + dy * dy < hSq;
}
inline bool insideSquare(double h, double dx, double dy) {
    return (std::fabs(dx) < h) & (std::fabs(dy) < h);
}
// Hexagon with corners at (0, +-h) and flat sides at x = +-0.866 h: below h/2 only the flat sides
// bound it, above that also the top and the slanted sides.
inline bool insideHexagon(double h, double dx, double dy) {
    const double ax = std::fabs(dx), ay = std::fabs(dy);
    return (ax < 0.866 * h) & ((ay < h / 2) | ((ay < h) & (ay < h - ax * 0.5 * kHexSlope)));
}

// The test of a photocathode shape (cbPMTshape: 0 round, 1 square, 2 hexagonal) of half size h.
inline bool insidePhotocathode(int shape, double h, double dx, double dy) {
    switch (shape) {
        case 1:
            return insideSquare(h, dx, dy);
        case 2:
            return insideHexagon(h, dx, dy);
        default:
            return insideRound(h * h, dx, dy);
    }
}

struct PixelIndex {
    int column;
    int row;
};

// The SiPM pixel hit by a point (dx, dy) inside a square PM of half size h cut into `side` x `side`
// pixels of size s = 2h / side. Rounding can put a point a hair inside the far edge onto index
// `side`; it is kept on the last pixel.
inline PixelIndex sipmPixel(double h, double pixelSize, int side, double dx, double dy) {
    int c = static_cast<int>((h + dx) / pixelSize);
    int r = static_cast<int>((h + dy) / pixelSize);
    if (c >= side) c = side - 1;
    if (r >= side) r = side - 1;
    if (c < 0) c = 0;
    if (r < 0) r = 0;
    return {c, r};
}

}  // namespace zarp
