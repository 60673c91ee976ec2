/*
 * Maps detector micrometres to picture pixels and back, changes zoom and pan, and finds the PM
 * under a point for the mouse caption. Each function that changes the view state also marks the
 * screen bins stale, because those bins are laid out in picture pixels.
 */
#include "view/detector_view_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/text_format.h"

namespace zarp {

PixelPoint ViewTransform::toPicture(double x, double y) const {
    const double s = scale();
    return {centreX() + static_cast<int>(roundToInt(s * x / 1000.0)),
            centreY() + static_cast<int>(roundToInt(s * y / 1000.0))};
}

ViewPoint ViewTransform::fromPicture(int px, int py) const {
    // The result is rounded to whole micrometres. At zoom 10 the scale is 2 pixels per mm, so
    // neighbouring pixels are 500 um apart.
    const double s = scale();
    return {static_cast<double>(roundToInt((px - centreX()) * 1000.0 / s)),
            static_cast<double>(roundToInt((py - centreY()) * 1000.0 / s))};
}

ViewTransform viewTransform(const DetectorViewState& v, int width, int height) {
    ViewTransform t;
    t.width = width;
    t.height = height;
    t.panX = v.panX;
    t.panY = v.panY;
    // Keeps the scale above zero, since fromPicture divides by it.
    t.magni = std::clamp(v.seMagni, kMinMagni, kMaxMagni);
    return t;
}

void applyMagni(DetectorViewState& v, int z) {
    z = std::clamp(z, kMinMagni, kMaxMagni);
    // The old zoom is a divisor below, so it is held at 1 or more.
    const int z0 = std::max(v.seMagni, 1);
    if (z != z0) {
        // Pan is in pixels and must grow with the scale: pan 30 at zoom 10 becomes 75 at zoom 25.
        v.panX = static_cast<int>(roundToInt(static_cast<double>(z) * v.panX / z0));
        v.panY = static_cast<int>(roundToInt(static_cast<double>(z) * v.panY / z0));
    }
    v.seMagni = z;
    v.screenBinsStale = true;
}

void wheelZoom(DetectorViewState& v, int notches) {
    applyMagni(v, v.seMagni + notches);
}

void centreOn(DetectorViewState& v, int width, int height, int wx, int wy) {
    // The strip width is taken off first. In a picture 600 wide, a click at window x 500 is
    // picture x 400, so pan moves by 300 - 400 = -100.
    v.panX += width / 2 - (wx - kViewStripWidth);
    v.panY += height / 2 - wy;
    v.screenBinsStale = true;
}

void resetView(DetectorViewState& v) {
    v.panX = v.panY = 0;
    v.seMagni = DetectorViewState::kResetMagni;
    v.screenBinsStale = true;
}

MagniInput validateMagni(std::string_view typed) {
    const auto p = parseInt(typed);
    if (!p) return {DetectorViewState::kDefaultMagni, "10"};
    const int z = std::clamp(*p, kMinMagni, kMaxMagni);
    return {z, std::to_string(z)};
}

namespace {

bool onPm(const DetectorSettings& d, double dx, double dy) {
    const double r = d.PmHalfSize();
    const double ax = std::fabs(dx), ay = std::fabs(dy);
    switch (d.cbPMTshape) {
        case 1:
            return ax < r && ay < r;
        case 2:
            // Hexagon with corners at top and bottom: the middle band is bounded by the vertical
            // sides at 0.866 r, and beyond r / 2 the slanted edges fall from r at the centre line
            // to r / 2 at those sides.
            if (ay < r / 2) return ax < 0.866 * r;
            return ay < r && ax < 0.866 * r && ay < r - ax * 0.5 * 1.1547344;
        default:
            return dx * dx + dy * dy <= r * r;
    }
}

}  // namespace

int pmAt(const PmArray& pm, const DetectorSettings& d, double x, double y) {
    // PM numbers and the position arrays are used from 1, which leaves 0 free to mean none.
    for (int i = 1; i <= pm.Count; ++i)
        if (onPm(d, x - pm.X[i], y - pm.Y[i])) return i;
    return 0;
}

int32_t roundTo100(double microns) {
    return static_cast<int32_t>(roundToInt(microns / 100.0) * 100);
}

std::string readoutCaption(const PmArray& pm, const DetectorSettings& d, const DetectorViewState& v, double x,
                           double y) {
    std::string c = "LSform    X: " + std::to_string(roundToInt(x)) + " Y: " + std::to_string(roundToInt(y));
    if (int n = pmAt(pm, d, x, y)) c += "  PMT# " + std::to_string(n);
    if (v.mode == ViewMode::Densitometer && v.box.shown) {
        c += "  X size: " + std::to_string(roundToInt(v.box.sizeX));
        c += "  Y size: " + std::to_string(roundToInt(v.box.sizeY));
    }
    return c;
}

}  // namespace zarp
