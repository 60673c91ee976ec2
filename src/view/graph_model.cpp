/*
 * Holds the state of a graph window and applies plots, zooms, axis edits and pasted settings to it
 * without painting. A plot goes through graphSetMain, then graphAddSeries for overlays, then
 * graphUpdateAxes, which settles the scale that the ruler read-outs and the zoom convert pixels
 * with. Zoom, paste and edits lock the axes they touch but leave the tick count to the next
 * graphUpdateAxes. Ruler marks are kept in picture pixels, so zoom, paste, an applied edit and
 * unlocking hide them.
 */
#include "view/graph_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/text_format.h"

namespace zarp {

namespace {

void storeSeries(GraphSeries& s, std::span<const double> X, std::span<const double> Y, int n) {
    s.x.assign(X.begin(), X.begin() + n);
    s.y.assign(Y.begin(), Y.begin() + n);
}

// Keeps begin() + n inside both spans: a negative N gives 0, and N = 10 with arrays of 8 and 6
// values gives 6.
int usableCount(std::span<const double> X, std::span<const double> Y, int N) {
    const int available = static_cast<int>(std::min(X.size(), Y.size()));
    return std::clamp(N, 0, available);
}

double readBack(const std::string& text, double fallback) {
    auto v = parseReal(text);
    return v ? *v : fallback;
}

GraphAxis& axisOf(GraphModel& m, AxisField f) {
    return axisFieldIsX(f) ? m.x : m.y;
}
const GraphAxis& axisOf(const GraphModel& m, AxisField f) {
    return axisFieldIsX(f) ? m.x : m.y;
}

// Returns a reference so that an edit writes straight into the axis. The two tick fields break out
// of the switch to the last return, which gives every path a result.
double& valueOf(GraphAxis& a, AxisField f) {
    switch (f) {
        case AxisField::XStart:
        case AxisField::YStart:
            return a.start;
        case AxisField::XStop:
        case AxisField::YStop:
            return a.stop;
        case AxisField::XStep:
        case AxisField::YStep:
            return a.step;
        case AxisField::XTick:
        case AxisField::YTick:
            break;
    }
    return a.firstTick;
}

}  // namespace

void graphSetMain(GraphModel& m, Host& host, std::span<const double> X, std::span<const double> Y, int N,
                  double Xmin, double Xmax, double Ymin, double Ymax, const std::string& XCaption,
                  const std::string& YCaption, bool barMode) {
    // Resetting the count is what drops the overlays; their old points stay in the slots until
    // graphAddSeries overwrites them.
    m.addedCount = 0;
    // The captions must be compared before the previous ones are overwritten below, or a change
    // would never be seen. With the same caption a locked axis stays locked from one plot to the
    // next.
    if (XCaption != m.prevXCaption) m.x.autoScale = true;
    if (YCaption != m.prevYCaption) m.y.autoScale = true;
    m.xCaption = m.prevXCaption = XCaption;
    m.yCaption = m.prevYCaption = YCaption;
    m.bars = barMode;
    m.Xmin = Xmin;
    m.Xmax = Xmax;
    m.Ymin = Ymin;
    m.Ymax = Ymax;
    int n = usableCount(X, Y, N);
    if (N > kGraphMaxPoints) {
        host.message("Only the first 4001 data points will be displayed!");
    }
    n = std::min(n, kGraphMaxPoints);
    storeSeries(m.main, X, Y, n);
}

void graphAddSeries(GraphModel& m, std::span<const double> X, std::span<const double> Y, int N,
                    uint32_t color, int markerSize) {
    // The count runs 0, 1, 2, 2: a third overlay replaces the second and the first one stays.
    const int slot = m.addedCount == 0 ? 0 : 1;
    m.addedCount = slot + 1;
    GraphSeries& s = m.added[static_cast<size_t>(slot)];
    storeSeries(s, X, Y, std::min(usableCount(X, Y, N), kGraphMaxPoints));
    s.color = color;
    s.markerSize = markerSize;
}

// Must run after the data limits, a lock or a locked axis' values change, because the last tick is
// derived here. Limits 0 to 12 on an auto X axis give step 2 and ticks 0 to 6; a locked axis from
// 0 to 10 with step 3 ends at tick 3, the value 9.
void graphUpdateAxes(GraphModel& m) {
    if (m.x.autoScale)
        m.x = autoAxis(m.Xmin, m.Xmax, graph_geom::kXDivisions);
    else
        m.x.lastTick = lockedLastTick(m.x);
    if (m.y.autoScale)
        m.y = autoAxis(m.Ymin, m.Ymax, graph_geom::kYDivisions);
    else
        m.y.lastTick = lockedLastTick(m.y);
}

GraphPopup graphPopupForKind(std::string_view kind) {
    if (kind == graph_kind::kCutOff) return GraphPopup::CutOff;
    if (kind == graph_kind::kSumCutOff) return GraphPopup::SumCutOff;
    if (kind == graph_kind::kEnergyTotal) return GraphPopup::Energy;
    if (kind == graph_kind::kErrorTotal) return GraphPopup::Error;
    return GraphPopup::None;
}

bool graphIsScatterKind(std::string_view kind) {
    return kind == graph_kind::kScatterSpread || kind == graph_kind::kScatterSpreadIndividual ||
           kind == graph_kind::kScatterEnergies;
}

bool graphCloneAllowed(std::string_view kind) {
    return kind != graph_kind::kScatterSpread && kind != graph_kind::kScatterSpreadIndividual;
}

bool graphAsciiExportAllowed(std::string_view kind) {
    return kind != graph_kind::kScatterSpread;
}

bool graphInPlotArea(int x, int y) {
    return x >= graph_geom::kLeft && x <= graph_geom::kRight && y >= graph_geom::kTop &&
           y <= graph_geom::kBottom;
}

bool graphInReleaseArea(int x, int y) {
    return x > graph_geom::kLeft - 1 && x <= graph_geom::kRight && y > graph_geom::kTop - 1 &&
           y <= graph_geom::kBottom;
}

// Only the distance counts, so the plot's left edge cancels out: on an axis from 0 to 10, markers
// 36 pixels apart are 10 x 36 / 360 = 1 apart.
double graphRulerDeltaX(const GraphModel& m) {
    return (m.x.stop - m.x.start) * std::abs(m.ruler.x2 - m.ruler.x1) / graph_geom::kWidth;
}

double graphRulerDeltaY(const GraphModel& m) {
    return (m.y.stop - m.y.start) * std::abs(m.ruler.y2 - m.ruler.y1) / graph_geom::kHeight;
}

std::string graphCursorCaption(const std::string& name, const GraphModel& m, int px, int py) {
    return name + "    X: " + formatGeneral(pixelToDataX(px, m.x), 5) +
           "    Y: " + formatGeneral(pixelToDataY(py, m.y), 5);
}

std::string graphDragSuffix(const GraphModel& m) {
    return "      DeltaX=" + formatGeneral(graphRulerDeltaX(m), 5) +
           "  DeltaY=" + formatGeneral(graphRulerDeltaY(m), 5);
}

std::string graphShownCaption(const std::string& name, const GraphModel& m) {
    return name + "        DeltaX=" + formatGeneral(graphRulerDeltaX(m), 5) +
           "  DeltaY=" + formatGeneral(graphRulerDeltaY(m), 5);
}

GraphExportNote graphExportNote(const GraphModel& m) {
    const GraphRuler& r = m.ruler;
    GraphExportNote note;
    // The middle is a whole pixel, and MiddleX is converted from that same column, so the text
    // agrees with where it is centred.
    note.column = (r.x1 + r.x2) / 2;
    const int midRow = (r.y1 + r.y2) / 2;
    note.line1 = "DeltaX: " + formatGeneral(graphRulerDeltaX(m), 4) +
                 "; DeltaY: " + formatGeneral(graphRulerDeltaY(m), 4);
    note.line2 = "MiddleX: " + formatGeneral(pixelToDataX(note.column, m.x), 4) +
                 "; MiddleY: " + formatGeneral(pixelToDataY(midRow, m.y), 4);
    // The text goes 7 pixels below the lower marker, or 25 above the upper one when that would
    // start past row 295. Markers at rows 280 and 300 give 307, which is too low, so the text
    // starts at 255.
    int top = std::max(r.y1, r.y2) + 7;
    if (top > 295) top = std::min(r.y1, r.y2) - 25;
    note.top1 = std::max(top, 0);
    return note;
}

bool graphZoom(GraphModel& m, Host& host) {
    GraphRuler& r = m.ruler;
    // A click without a drag leaves a box of no width or height, which would give an axis of zero span.
    if (!r.shown || r.x1 == r.x2 || r.y1 == r.y2) {
        host.message("Click-drag-relase to set the zoom box");
        return false;
    }
    // Sorting the corners lets the box be dragged in any direction. Rows grow downwards, so the
    // lower row becomes the Y start.
    const int left = std::min(r.x1, r.x2), right = std::max(r.x1, r.x2);
    const int upper = std::min(r.y1, r.y2), lower = std::max(r.y1, r.y2);
    // All four limits are converted before an axis is changed, since pixelToDataX and pixelToDataY
    // read the old start and stop.
    const double xs = pixelToDataX(left, m.x), xe = pixelToDataX(right, m.x);
    const double ys = pixelToDataY(lower, m.y), ye = pixelToDataY(upper, m.y);
    // All eight fields are rewritten with 5 digits and read back; the steps keep their values.
    auto shown = [](double v) { return readBack(graphAxisText(v), v); };
    m.x.start = m.x.firstTick = shown(xs);
    m.x.stop = shown(xe);
    m.x.step = shown(m.x.step);
    m.y.start = m.y.firstTick = shown(ys);
    m.y.stop = shown(ye);
    m.y.step = shown(m.y.step);
    m.x.autoScale = m.y.autoScale = false;
    r.hide();
    return true;
}

const char* axisFieldName(AxisField f) {
    switch (f) {
        case AxisField::XStart:
            return "eXstart";
        case AxisField::XStop:
            return "eXstop";
        case AxisField::XStep:
            return "eXstep";
        case AxisField::XTick:
            return "eXtick";
        case AxisField::YStart:
            return "eYstart";
        case AxisField::YStop:
            return "eYstop";
        case AxisField::YStep:
            return "eYstep";
        case AxisField::YTick:
            return "eYtick";
    }
    return "";
}

const char* axisInvalidMessage(AxisField f) {
    switch (f) {
        case AxisField::XStart:
            return "Ivalid input in the X start value. Resetting";
        case AxisField::XStop:
            return "Ivalid input in the X stop value. Resetting";
        case AxisField::XStep:
            return "Ivalid input in the X step value. Resetting";
        case AxisField::XTick:
            return "Ivalid input in the X first tick value. Resetting";
        case AxisField::YStart:
            return "Ivalid input in the Y start value. Resetting";
        case AxisField::YStop:
            return "Ivalid input in the Y stop value. Resetting";
        case AxisField::YStep:
            return "Ivalid input in the Y step value. Resetting";
        case AxisField::YTick:
            return "Ivalid input in the Y first tick value. Resetting";
    }
    return "";
}

// axisOf sends whatever is not listed here to the Y axis, so a new X field has to be added to this
// test.
bool axisFieldIsX(AxisField f) {
    return f == AxisField::XStart || f == AxisField::XStop || f == AxisField::XStep || f == AxisField::XTick;
}

double axisFieldValue(const GraphModel& m, AxisField f) {
    // valueOf exists only for a mutable axis; the value is copied out at once and nothing is
    // written through the cast.
    return valueOf(const_cast<GraphAxis&>(axisOf(m, f)), f);
}

std::string graphShortestText(double v) {
    // Zero, infinities and NaN have no usable logarithm for the digit count below.
    if (!std::isfinite(v) || v == 0.0) return formatGeneral(v, 1);
    // Enough digits for the integer part keep whole numbers in fixed notation ("250", not "2.5E2").
    const int intDigits = static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
    // Tries growing precision until the text reads back as v. For 250 the integer part needs 3
    // digits, so the first try already gives "250". 17 significant digits are enough to identify
    // any double.
    for (int digits = 1; digits <= 17; ++digits) {
        std::string t = formatGeneral(v, std::clamp(std::max(digits, intDigits), 1, 18));
        auto back = parseReal(t);
        if (back && *back == v) return t;
    }
    return formatGeneral(v, 17);
}

std::string graphAxisText(double v) {
    return formatGeneral(v, 5);
}

AxisEditOutcome graphApplyAxisEdit(GraphModel& m, AxisField f, std::string_view text) {
    GraphAxis& a = axisOf(m, f);
    // Set before the text is parsed, so invalid or unchanged text locks the axis too.
    a.autoScale = false;
    double& stored = valueOf(a, f);
    AxisEditOutcome out;
    auto v = parseReal(text);
    if (!v || !std::isfinite(*v)) {
        out.kind = AxisEditOutcome::Invalid;
        // The shortest exact text, not the 5-digit one, so reading the restored field again yields
        // the stored value.
        out.restoreText = graphShortestText(stored);
        out.message = axisInvalidMessage(f);
        return out;
    }
    // Returning here keeps the ruler, and re-entering the same start does not overwrite a first
    // tick that was set separately.
    if (*v == stored) return out;
    stored = *v;
    if (f == AxisField::XStart || f == AxisField::YStart) a.firstTick = *v;
    m.ruler.hide();
    out.kind = AxisEditOutcome::Applied;
    return out;
}

void graphSetLocked(GraphModel& m, bool xAxis, bool locked) {
    GraphAxis& a = xAxis ? m.x : m.y;
    a.autoScale = !locked;
    // The scale will change at the next graphUpdateAxes, and the marks would then point at other
    // data. Locking keeps the current scale, so the ruler can stay.
    if (!locked) m.ruler.hide();
}

void graphCopySettings(const GraphModel& m, const std::array<std::string, 8>& texts,
                       GraphSettingsStore& store) {
    // The slots must follow the order of kAxisFields, as must the texts: index 2 is the X stop in
    // all three.
    double* slots[8] = {&store.XStart, &store.YStart, &store.XStop,      &store.YStop,
                        &store.XStep,  &store.YStep,  &store.XFirstTick, &store.YFirstTick};
    for (size_t i = 0; i < kAxisFields.size(); ++i)
        *slots[i] = readBack(texts[i], axisFieldValue(m, kAxisFields[i]));
    store.filled = true;
}

bool graphPasteSettings(GraphModel& m, const GraphSettingsStore& store) {
    // An unfilled store is turned down before the model is touched, so the axes, locks and ruler
    // stay as they were.
    if (!store.filled) return false;
    m.x.start = store.XStart;
    m.y.start = store.YStart;
    m.x.stop = store.XStop;
    m.y.stop = store.YStop;
    m.x.step = store.XStep;
    m.y.step = store.YStep;
    m.x.firstTick = store.XFirstTick;
    m.y.firstTick = store.YFirstTick;
    m.x.autoScale = m.y.autoScale = false;
    m.ruler.hide();
    return true;
}

}  // namespace zarp
