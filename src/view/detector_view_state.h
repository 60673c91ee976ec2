#pragma once
// What the detector view keeps between redraws: zoom, pan, mode, the ruler and measuring box, and
// the marks the engine records for it to draw. Lengths in micrometres unless stated.

#include <string>
#include <vector>

#include "core/picture_export_settings.h"

namespace zarp {

// Mouse modes of the detector view, in the order of its menu.
enum class ViewMode {
    Navigation,
    PointSource,
    AreaBounds,
    Mask,
    AreaResponses,
    Gains,
    EnableDisable,
    CentralPmts,
    Quartets,
    SpatialFilter,
    Ruler,
    Densitometer,
};

struct ViewPoint {
    double x = 0.0, y = 0.0;
};

// The ruler, kept in detector coordinates so that it stays on the same detector points when the view
// is zoomed or moved.
struct ViewRuler {
    bool shown = false;
    ViewPoint a, b;
};

// The measuring box: a rectangle of sides sizeX by sizeY centred at `centre`, its X side turned by
// DetectorViewState::iAngle degrees (clockwise on the screen, Y being downwards).
struct MeasuringBox {
    bool shown = false;
    ViewPoint centre;
    double sizeX = 0.0, sizeY = 0.0;
};

struct DetectorViewState {
    static constexpr int kDefaultMagni = 10;
    static constexpr int kResetMagni = 25;

    int seMagni = kDefaultMagni;  // "Zoom": 0.2 x seMagni pixels per mm
    int panX = 0, panY = 0;       // picture pixels
    ViewMode mode = ViewMode::Navigation;
    bool cbLock = false;          // "Lock mode": the mode survives the end of a run
    bool showPmtNumbers = false;  // "Show PMT numbers"
    bool cbJPG = true;            // export as JPEG, else BMP
    int iScreenBins = 1;          // bins with fewer events are not drawn
    bool screenBinsStale = true;  // the event-density counts must be rebuilt at the next redraw
    int iBins = 100;              // bins of the measuring-box distributions
    std::string iAngleText = "0.0";
    double iAngle = 0.0;  // rotation of the measuring box, degrees
    // "Save as": the picture as PNG, SVG or PDF, and its maps as CSV tables.
    PictureExportSettings exports;

    // What the main window shows: PM numbers are drawn on the detector set-up page, the single-point
    // overlay only on the single-event page, the scan rectangle on the area page, the processed
    // events on the experimental-data page.
    bool mainOnDetSetup = true;
    bool mainOnSingle = false;
    bool mainOnArea = false;
    bool mainOnExpData = false;
    // The main window shows its spatial-filter tab: both filters' shapes are drawn, acting or not.
    bool mainOnFilters = false;
    // The PM of the selected row of the PM table window, outlined while that window is open; 0: none.
    int selectedPm = 0;
    // "Show anodes" of the detector schematic (follows "Activate MS anodes" when that is clicked).
    bool cbShowAnodes = true;

    ViewRuler ruler;
    MeasuringBox box;

    // The single-point layer: filled by the single-event run.
    bool hasReconstructed = false;
    ViewPoint reconstructed;
    bool hasCorrected = false;
    ViewPoint corrected;
    std::vector<ViewPoint> photonOrigins;
    // Further points the engine asks to mark (drawn as blue 3 x 3 squares).
    std::vector<ViewPoint> marks;
    // "Show expected PMT hits using LRF" while its button is held: the rounded expected signal of
    // each listed PM, drawn at the PM centre.
    struct LrfHit {
        int pm = 0;
        long long value = 0;
    };
    bool showLrfHits = false;
    std::vector<LrfHit> lrfHits;
    // Size of the picture in pixels, kept by the window (the screen bins are made for it).
    int pictureWidth = 600, pictureHeight = 500;

    void clearResults() {
        hasReconstructed = hasCorrected = false;
        photonOrigins.clear();
        marks.clear();
    }
};

}  // namespace zarp
