#pragma once
// The measuring tools of the detector view (ruler, measuring box and its distributions), the inputs
// of its control strip, and the picture export.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "view/detector_view_state.h"
#include "view/graph_state.h"

namespace zarp {

// The registered events of the current run, as the measuring box projects them.
struct ViewEvents {
    const double* x = nullptr;
    const double* y = nullptr;
    int count = 0;
};

// ---- inputs of the control strip ----------------------------------------------------------------

// A validated integer input: value, text to show, message (empty for none).
struct IntInput {
    int value;
    std::string text;
    std::string message;
};
// iScreenBins: not an integer gives 1 with its message; the value is held in 1..10000.
IntInput validateScreenBins(std::string_view typed);
// iBins of the distributions: not an integer gives 100 with its message; held in 1..1000.
IntInput validateDistributionBins(std::string_view typed);

// iAngle typed, in degrees: not a number gives 0 with "Error in angle input value"; angles beyond
// half a turn either way are brought back by whole turns.
struct AngleInput {
    double value;
    std::string text;
    std::string message;
};
AngleInput validateAngle(std::string_view typed);
// "cw" (+1 degree) and "ccw" (-1 degree), wrapping at a full turn.
double stepAngle(double angle, int step);
std::string angleText(double angle);

// ---- ruler ----------------------------------------------------------------------------------------

// The overlay lines: "delta = " length, "alpha = " angle in degrees (90 for a vertical ruler),
// " dX = ", " dY = "; lengths in micrometres.
std::vector<std::string> rulerLines(const ViewRuler& r);
// Is (x, y) within `tolerance` of the ruler line (to start moving it)?
bool nearRuler(const ViewRuler& r, double x, double y, double tolerance);

// ---- measuring box --------------------------------------------------------------------------------

// Corners in order: origin, origin + X side, opposite corner, origin + Y side. The X side points
// along the box's angle.
std::array<ViewPoint, 4> boxCorners(const MeasuringBox& b, double angleDeg);
// The box with diagonal a..b in the frame turned by angleDeg.
MeasuringBox boxFromDiagonal(ViewPoint a, ViewPoint b, double angleDeg);
// Box coordinates of (x, y) measured from the origin corner along the X and Y sides.
ViewPoint boxCoordinates(const MeasuringBox& b, double angleDeg, double x, double y);
bool insideBox(const MeasuringBox& b, double angleDeg, double x, double y);
// The corner within `tolerance` of (x, y): 0..3, or -1.
int boxCornerAt(const MeasuringBox& b, double angleDeg, double x, double y, double tolerance);

// What the graph window gets from "Show distribution in X / Y".
struct BoxDistribution {
    std::string message;    // set when there is nothing to show
    std::string graphKind;  // "ExpAreaX" or "ExpAreaY"
    std::string xCaption, yCaption;
    double xMax = 0.0, yMax = 1.0;
    std::vector<double> binCentre;  // centre of each bin along the side, um (bars are centred)
    std::vector<int> counts;
};
// Projects the events inside the box on its X (alongX) or Y side and counts them in `bins` bins over
// the side length.
BoxDistribution boxDistribution(const MeasuringBox& box, double angleDeg, const double* xs, const double* ys,
                                int n, bool alongX, int bins);

// "Show distribution in X / Y": the distribution of the registered events of the current run, drawn in
// the graph window as bars. Shows the message instead when there is nothing to draw.
bool showBoxDistribution(const DetectorViewState& v, const ViewEvents& events, GraphState& graph, Host& host,
                         bool alongX);

// ---- export ----------------------------------------------------------------------------------------

// "image" + N + ".jpg" (or ".bmp") in the folder "tmp" under the program folder.
std::string exportPath(const std::string& programDir, int32_t simNumber, bool jpeg);
// Writes the picture (0xRRGGBB, row by row), opens it in the desktop's viewer and moves the simulation
// number on. A picture that cannot be written is reported and keeps the number.
bool exportPicture(const DetectorViewState& v, const std::string& programDir, int32_t& simNumber, Host& host,
                   int width, int height, const uint32_t* rgb);

}  // namespace zarp
