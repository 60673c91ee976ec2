#pragma once
// The drawing state of a graph window (main series, overlays, axes, captions, ruler) and the
// operations on it that do not paint: storing series, computing the axes, zoom, axis edits, copy and
// paste of axis settings, the ruler's read-outs and the marker lines a plot kind asks for.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "geometry/pm_array.h"
#include "view/graph_geometry.h"
#include "view/graph_state.h"

namespace zarp {

inline constexpr int kGraphMaxPoints = 4000;

// Delphi-style colour names of the plot, as 0xRRGGBB.
namespace graph_color {
inline constexpr uint32_t kSilver = 0xC0C0C0;
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kBlue = 0x0000FF;
inline constexpr uint32_t kGreen = 0x008000;
inline constexpr uint32_t kLime = 0x00FF00;
inline constexpr uint32_t kRed = 0xFF0000;
}  // namespace graph_color

struct GraphSeries {
    std::vector<double> x, y;  // the stored points, at most kGraphMaxPoints
    uint32_t color = graph_color::kBlue;
    int markerSize = 3;  // side of the square of an overlay point, pixels
    int count() const { return static_cast<int>(x.size()); }
};

// The two markers of the ruler, in picture pixels.
struct GraphRuler {
    bool dragging = false;
    bool shown = false;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    void hide() { dragging = shown = false; }
};

struct GraphModel {
    GraphSeries main;
    std::array<GraphSeries, 2> added;
    int addedCount = 0;
    GraphAxis x{0.0, 1.0, 1.0 / 6, 0.0, graph_geom::kXDivisions, true};
    GraphAxis y{0.0, 1.0, 0.2, 0.0, graph_geom::kYDivisions, true};
    double Xmin = 0.0, Xmax = 1.0, Ymin = 0.0, Ymax = 1.0;  // data limits of the last DrawArrays
    std::string xCaption, yCaption;
    std::string prevXCaption, prevYCaption;  // captions of the previous draw
    bool bars = false;                       // effective bar flag
    GraphRuler ruler;
};

// The main series of DrawArrays (steps after the menu and the clone button): a changed caption
// releases that axis' lock; more than 4000 points are cut to 4000 after a message; the overlays go.
// N is also cut to the length of the shorter array.
void graphSetMain(GraphModel& m, Host& host, std::span<const double> X, std::span<const double> Y, int N,
                  double Xmin, double Xmax, double Ymin, double Ymax, const std::string& XCaption,
                  const std::string& YCaption, bool barMode);

// An overlay: the first after graphSetMain fills slot 1, every further one slot 2. Cut to 4000 points
// silently.
void graphAddSeries(GraphModel& m, std::span<const double> X, std::span<const double> Y, int N,
                    uint32_t color, int markerSize);

// The axes of a redraw: auto axes from the data limits (5-digit values, all ticks), locked axes keep
// their values and get the number of ticks that fit.
void graphUpdateAxes(GraphModel& m);

// Plot kinds.
enum class GraphPopup { None, CutOff, SumCutOff, Energy, Error };
GraphPopup graphPopupForKind(std::string_view kind);
bool graphIsScatterKind(std::string_view kind);  // axis changes re-run the scatter command
bool graphCloneAllowed(std::string_view kind);   // the "Clone" button is shown
bool graphAsciiExportAllowed(std::string_view kind);

// A vertical marker line of the plot, with its column inside the plot.
struct GraphMarkerLine {
    int column;
    uint32_t color;
};

// Ruler areas: a press starts the ruler inside the plot area; a release inside the (one pixel wider
// on the left and top) release area sets the second marker.
bool graphInPlotArea(int x, int y);
bool graphInReleaseArea(int x, int y);

// |dX| and |dY| of the two markers in data units.
double graphRulerDeltaX(const GraphModel& m);
double graphRulerDeltaY(const GraphModel& m);

// Window captions of the ruler: the cursor read-out, the suffix while dragging, the shown marker.
std::string graphCursorCaption(const std::string& name, const GraphModel& m, int px, int py);
std::string graphDragSuffix(const GraphModel& m);
std::string graphShownCaption(const std::string& name, const GraphModel& m);

// The two red text lines an image export writes beside a shown marker.
struct GraphExportNote {
    int column;  // centre of both lines
    int top1;    // top of the first line; the second is 12 pixels lower
    std::string line1, line2;
};
GraphExportNote graphExportNote(const GraphModel& m);

// Zoom to the ruler box: needs a shown marker spanning some width and height; both axes become
// locked on the box with unchanged steps. Shows "Click-drag-relase to set the zoom box" otherwise.
bool graphZoom(GraphModel& m, Host& host);

// The eight axis fields in the order of the settings store.
enum class AxisField { XStart, YStart, XStop, YStop, XStep, YStep, XTick, YTick };
inline constexpr std::array<AxisField, 8> kAxisFields = {
    AxisField::XStart, AxisField::YStart, AxisField::XStop, AxisField::YStop,
    AxisField::XStep,  AxisField::YStep,  AxisField::XTick, AxisField::YTick};
const char* axisFieldName(AxisField f);  // "eXstart", ...
const char* axisInvalidMessage(AxisField f);
bool axisFieldIsX(AxisField f);
double axisFieldValue(const GraphModel& m, AxisField f);

// Shortest general text that reads back as exactly v.
std::string graphShortestText(double v);
// The auto-axis text form: general with 5 significant digits.
std::string graphAxisText(double v);

// Applying a typed axis field. Invalid: the field shows restoreText and `message` is shown. Any edit
// locks its axis; an applied value hides the ruler, and a start also becomes the first tick.
struct AxisEditOutcome {
    enum Kind { Invalid, Unchanged, Applied } kind = Unchanged;
    std::string restoreText;
    std::string message;
};
AxisEditOutcome graphApplyAxisEdit(GraphModel& m, AxisField f, std::string_view text);

// Lock boxes: unlocking returns the axis to auto and hides the ruler.
void graphSetLocked(GraphModel& m, bool xAxis, bool locked);

// "Copy settings": the eight field texts into the store (a text that does not read as a number
// keeps the axis value it stands for). "Paste settings": false while the store is empty; otherwise
// both axes take the values, become locked, and the ruler is hidden.
void graphCopySettings(const GraphModel& m, const std::array<std::string, 8>& texts,
                       GraphSettingsStore& store);
bool graphPasteSettings(GraphModel& m, const GraphSettingsStore& store);

}  // namespace zarp
