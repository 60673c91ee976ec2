#pragma once
// Geometry of the detector view: the map between detector micrometres and picture pixels, the zoom
// and pan rules, and which PM lies under the mouse.

#include <string>
#include <string_view>

#include "geometry/detector_settings.h"
#include "geometry/pm_array.h"
#include "view/detector_view_state.h"

namespace zarp {

inline constexpr int kViewStripWidth = 100;  // the control strip left of the picture
inline constexpr int kMinMagni = 1, kMaxMagni = 1000;
inline constexpr int kMagniTrackMax = 300;

struct PixelPoint {
    int x = 0, y = 0;
};

// The detector centre sits at picture pixel (W/2 + panX, H/2 + panY); the scale is 0.2 x seMagni
// pixels per millimetre; detector Y grows downwards on the screen as on the detector.
struct ViewTransform {
    int width = 600, height = 500;
    int panX = 0, panY = 0;
    int magni = DetectorViewState::kDefaultMagni;

    double scale() const { return 0.2 * magni; }  // pixels per mm
    int centreX() const { return width / 2 + panX; }
    int centreY() const { return height / 2 + panY; }
    PixelPoint toPicture(double x, double y) const;
    // A length in micrometres as pixels (not rounded).
    double pixels(double microns) const { return scale() * microns / 1000.0; }
    // Picture pixel -> detector micrometres.
    ViewPoint fromPicture(int px, int py) const;
    // Window pixel (the picture starts after the control strip) -> detector micrometres.
    ViewPoint fromWindow(int wx, int wy) const { return fromPicture(wx - kViewStripWidth, wy); }
};

ViewTransform viewTransform(const DetectorViewState& v, int width, int height);

// Applies a new zoom z after z0, keeping the view on the same detector point: pan scales by z / z0.
void applyMagni(DetectorViewState& v, int z);
// One wheel notch: +1 up, -1 down, within 1..1000.
void wheelZoom(DetectorViewState& v, int notches);
// Double click at window pixel (wx, wy) in navigation mode: that point moves to the picture centre.
void centreOn(DetectorViewState& v, int width, int height, int wx, int wy);
// "    Reset view" and a double click on the navigation button.
void resetView(DetectorViewState& v);
// Position of the zoom track bar: follows seMagni, capped at its 300.
inline int magniTrackPosition(int magni) {
    return magni > kMagniTrackMax ? kMagniTrackMax : magni;
}

// seMagni typed: not an integer gives 10; the value is held in 1..1000. Returns the value to apply
// and the text the box shows.
struct MagniInput {
    int value;
    std::string text;
};
MagniInput validateMagni(std::string_view typed);

// The PM under the point (x, y), by the array's shape; 0 for none. The outline itself belongs to the
// PM (round: distance <= R), so a point on the border of two PMs selects the lower number.
int pmAt(const PmArray& pm, const DetectorSettings& d, double x, double y);

// Detector point rounded to the 100 um grid the point-source and area-bounds modes use.
int32_t roundTo100(double microns);

// The caption's mouse read-out: "LSform    X: x Y: y", "  PMT# n" over a PM, and the measuring
// box's size when one is shown.
std::string readoutCaption(const PmArray& pm, const DetectorSettings& d, const DetectorViewState& v, double x,
                           double y);

}  // namespace zarp
