#include "view/graph_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text_format.h"

namespace zarp {

namespace {

// The value as the axis field shows it (general format, 5 significant digits), read back.
double asShown(double v) {
    auto parsed = parseReal(formatGeneral(v, 5));
    return parsed ? *parsed : v;
}

// A pixel offset rounded half to even; saturates instead of overflowing for absurd data.
int roundPixel(double v) {
    if (!(v == v)) return std::numeric_limits<int>::min() / 2;
    if (v > 1e9) return 1000000000;
    if (v < -1e9) return -1000000000;
    return static_cast<int>(roundToInt(v));
}

}  // namespace

GraphAxis autoAxis(double lo, double hi, int divisions) {
    GraphAxis a;
    double start = lo;
    double stop = hi;
    if (start == stop) {
        stop += 1.0;
        start -= 1.0;
    }
    a.lastTick = divisions;
    a.start = asShown(start);
    a.stop = asShown(stop);
    a.step = asShown((stop - start) / divisions);
    a.firstTick = asShown(start);
    a.autoScale = true;
    return a;
}

int lockedLastTick(const GraphAxis& a) {
    // A step that cannot advance (zero, negative, not a number) never leaves the range: first tick only.
    if (!(a.step > 0.0)) return 0;
    // Thousands of ticks are no axis; bound the count for a step tiny against the range.
    constexpr int kMaxTicks = 1000;
    const double limit = a.stop * 1.00001;
    int n = 0;
    while (n < kMaxTicks && a.firstTick + (n + 1) * a.step <= limit) ++n;
    return n;
}

int dataToPixelX(double x, const GraphAxis& ax) {
    return graph_geom::kLeft + roundPixel(graph_geom::kWidth * (x - ax.start) / (ax.stop - ax.start));
}

int dataToPixelY(double y, const GraphAxis& ay) {
    return graph_geom::kBottom - roundPixel(graph_geom::kHeight * (y - ay.start) / (ay.stop - ay.start));
}

double pixelToDataX(int px, const GraphAxis& ax) {
    return ax.start + (ax.stop - ax.start) * (px - graph_geom::kLeft) / graph_geom::kWidth;
}

double pixelToDataY(int py, const GraphAxis& ay) {
    return ay.start + (ay.stop - ay.start) * (graph_geom::kBottom - py) / graph_geom::kHeight;
}

double xTickColumn(const GraphAxis& ax, int k) {
    const double span = ax.stop - ax.start;
    return graph_geom::kLeft + (ax.firstTick - ax.start) * graph_geom::kWidth / span +
           k * ax.step * graph_geom::kWidth / span;
}

double yTickRow(const GraphAxis& ay, int k) {
    const double span = ay.stop - ay.start;
    return graph_geom::kBottom - (ay.firstTick - ay.start) * graph_geom::kHeight / span -
           k * ay.step * graph_geom::kHeight / span;
}

double tickValue(const GraphAxis& a, int k) {
    const double v = a.firstTick + k * a.step;
    const double scale = std::max(std::fabs(a.firstTick), std::fabs(k * a.step));
    if (std::fabs(v) < 1e-12 * scale) return 0.0;
    return v;
}

int barHalfWidth(int count, double x0, double xLast, const GraphAxis& ax) {
    if (count <= 1) return 180;
    const double w = 0.5 * graph_geom::kWidth * (xLast - x0) / ((ax.stop - ax.start) * (count - 1));
    if (!(w == w) || w >= 360.0) return 360;  // Trunc(w) + 1 would be 361 from w = 360 on
    const int64_t d = truncToInt(w) + 1;
    if (d < 1) return 1;
    return static_cast<int>(d);
}

std::optional<int> markerColumn(double v, const GraphAxis& ax) {
    const int c = dataToPixelX(v, ax);
    if (c < graph_geom::kLeft || c > graph_geom::kRight) return std::nullopt;
    return c;
}

}  // namespace zarp
