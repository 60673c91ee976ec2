/*
 * Checks the control strip's inputs, measures with the ruler and the turned box, and exports the
 * picture. The box is stored as centre and side lengths while its angle is passed in separately,
 * so corners, hit tests and distributions must all be given the same angle. boxCorners fixes the
 * origin corner, boxCoordinates measures points from it, and boxDistribution bins those
 * coordinates for showBoxDistribution to draw.
 */
#include "view/detector_view_tools.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/sim_number.h"
#include "core/text_format.h"
#include "view/bmp_writer.h"
#include "view/jpeg_writer.h"

namespace zarp {

namespace {
constexpr double kDegToRad = kPi / 180.0;

// Only text that does not parse yields the message and the fallback. A number out of range is
// clamped without a message: 20000 screen bins become 10000.
IntInput validateInt(std::string_view typed, int lo, int hi, int fallback, const char* message) {
    const auto p = parseInt(typed);
    if (!p) return {fallback, std::to_string(fallback), message};
    const int v = std::clamp(*p, lo, hi);
    return {v, std::to_string(v), {}};
}

std::string microns(double v) {
    return std::to_string(roundToInt(v));
}
}  // namespace

IntInput validateScreenBins(std::string_view typed) {
    return validateInt(typed, 1, 10000, 1, "Invalid input in # of bins. Setting to 1");
}

IntInput validateDistributionBins(std::string_view typed) {
    return validateInt(typed, 1, 1000, 100, "Invalid input in # of bins. Setting to 100");
}

std::string angleText(double angle) {
    return formatFixed(angle, 1);
}

AngleInput validateAngle(std::string_view typed) {
    const auto p = parseReal(typed);
    if (!p || !std::isfinite(*p)) return {0.0, "0", "Error in angle input value"};
    double a = *p;
    // The bounds are included here, so both 180 and -180 leave the steps below as 180. For 270,
    // fmod keeps 270 and the subtraction gives -90.
    if (a <= -180.0 || a >= 180.0) {
        a = std::fmod(a, 360.0);
        if (a >= 180.0) a -= 360.0;
        if (a <= -180.0) a += 360.0;
        return {a, angleText(a), {}};
    }
    // An angle already in range keeps the user's own text rather than being reformatted to one
    // decimal.
    return {a, std::string(typed), {}};
}

double stepAngle(double angle, int step) {
    // One correction is enough for steps of a degree: 359.5 + 1 wraps to 0.5.
    double a = angle + step;
    if (a >= 360.0) a -= 360.0;
    if (a <= -360.0) a += 360.0;
    return a;
}

std::vector<std::string> rulerLines(const ViewRuler& r) {
    const double dx = r.b.x - r.a.x, dy = r.b.y - r.a.y;
    // The slope ignores which end was drawn first, so the angle lies between -90 and 90. Testing
    // dx first avoids a division by zero and gives 90 for a zero-length ruler too.
    const double alpha = dx == 0.0 ? 90.0 : std::atan(dy / dx) / kDegToRad;
    return {"delta = " + microns(std::hypot(dx, dy)), "alpha = " + formatFixed(alpha, 1),
            " dX = " + microns(dx), " dY = " + microns(dy)};
}

bool nearRuler(const ViewRuler& r, double x, double y, double tolerance) {
    if (!r.shown) return false;
    const double dx = r.b.x - r.a.x, dy = r.b.y - r.a.y;
    const double len2 = dx * dx + dy * dy;
    // Projects the point on the ruler as a fraction of its length. Clamping to 0..1 then measures
    // to the nearer end when the point lies beyond it; a zero-length ruler measures to its point
    // a.
    double t = len2 > 0 ? ((x - r.a.x) * dx + (y - r.a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(r.a.x + t * dx - x, r.a.y + t * dy - y) <= tolerance;
}

std::array<ViewPoint, 4> boxCorners(const MeasuringBox& b, double angleDeg) {
    const double c = std::cos(angleDeg * kDegToRad), s = std::sin(angleDeg * kDegToRad);
    // u and v are the two sides as perpendicular vectors. At 90 degrees a 200 by 100 box has u =
    // (0, 200) and v = (-100, 0).
    const ViewPoint u{b.sizeX * c, b.sizeX * s}, v{-b.sizeY * s, b.sizeY * c};
    const ViewPoint o{b.centre.x - (u.x + v.x) / 2, b.centre.y - (u.y + v.y) / 2};
    return {{o, {o.x + u.x, o.y + u.y}, {o.x + u.x + v.x, o.y + u.y + v.y}, {o.x + v.x, o.y + v.y}}};
}

MeasuringBox boxFromDiagonal(ViewPoint a, ViewPoint b, double angleDeg) {
    const double c = std::cos(angleDeg * kDegToRad), s = std::sin(angleDeg * kDegToRad);
    const double dx = b.x - a.x, dy = b.y - a.y;
    MeasuringBox m;
    m.shown = true;
    m.centre = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    // Projects the diagonal on the turned axes. The absolute value lets the drag run either way:
    // at angle 0, from (0, 0) to (-300, 200) gives a 300 by 200 box centred at (-150, 100).
    m.sizeX = std::fabs(dx * c + dy * s);
    m.sizeY = std::fabs(-dx * s + dy * c);
    return m;
}

ViewPoint boxCoordinates(const MeasuringBox& b, double angleDeg, double x, double y) {
    const auto k = boxCorners(b, angleDeg);
    const double c = std::cos(angleDeg * kDegToRad), s = std::sin(angleDeg * kDegToRad);
    const double dx = x - k[0].x, dy = y - k[0].y;
    // Turns the offset back by the box angle, the inverse of the rotation in boxCorners.
    return {dx * c + dy * s, -dx * s + dy * c};
}

bool insideBox(const MeasuringBox& b, double angleDeg, double x, double y) {
    if (!b.shown) return false;
    const ViewPoint p = boxCoordinates(b, angleDeg, x, y);
    return p.x >= 0 && p.x <= b.sizeX && p.y >= 0 && p.y <= b.sizeY;
}

int boxCornerAt(const MeasuringBox& b, double angleDeg, double x, double y, double tolerance) {
    if (!b.shown) return -1;
    const auto k = boxCorners(b, angleDeg);
    // Where several corners are within tolerance, the lowest index wins.
    for (int i = 0; i < 4; ++i)
        if (std::hypot(k[static_cast<size_t>(i)].x - x, k[static_cast<size_t>(i)].y - y) <= tolerance)
            return i;
    return -1;
}

BoxDistribution boxDistribution(const MeasuringBox& box, double angleDeg, const double* xs, const double* ys,
                                int n, bool alongX, int bins) {
    BoxDistribution d;
    if (n <= 0) {
        d.message = "There are no data to show!";
        return d;
    }
    // Both sides must be positive, because the chosen one becomes the divisor when events are
    // binned.
    if (!box.shown || box.sizeX <= 0 || box.sizeY <= 0) {
        d.message = "Selection box is not given: press left mouse button and drag to select the area";
        return d;
    }
    bins = std::max(1, bins);
    const double side = alongX ? box.sizeX : box.sizeY;
    d.graphKind = alongX ? "ExpAreaX" : "ExpAreaY";
    d.xCaption = alongX ? "X, um" : "Y, um";
    d.yCaption = "Distribution";
    d.xMax = side;
    d.counts.assign(static_cast<size_t>(bins), 0);
    d.binCentre.resize(static_cast<size_t>(bins));
    for (int i = 0; i < bins; ++i) d.binCentre[static_cast<size_t>(i)] = side * (i + 0.5) / bins;
    for (int i = 0; i < n; ++i) {
        const ViewPoint p = boxCoordinates(box, angleDeg, xs[i], ys[i]);
        // Events must lie within both sides, not just the plotted one; the edges count as inside,
        // as in insideBox.
        if (p.x < 0 || p.x > box.sizeX || p.y < 0 || p.y > box.sizeY) continue;
        // With a side of 1000 um and 100 bins, an event at 255 falls in bin 25.
        const double t = alongX ? p.x : p.y;
        // An event on the far side belongs to the last bin.
        const int bin = std::min(bins - 1, static_cast<int>(t / side * bins));
        ++d.counts[static_cast<size_t>(bin)];
    }
    const int top = *std::max_element(d.counts.begin(), d.counts.end());
    // Keeps the axis from having zero height when no event is inside the box.
    d.yMax = top > 0 ? top : 1;
    return d;
}

bool showBoxDistribution(const DetectorViewState& v, const ViewEvents& events, GraphState& graph, Host& host,
                         bool alongX) {
    const BoxDistribution d =
        boxDistribution(v.box, v.iAngle, events.x, events.y, events.count, alongX, v.iBins);
    if (!d.message.empty()) {
        host.message(d.message);
        return false;
    }
    GraphPlotter* g = graph.plotter;
    // Without a plotter nothing is drawn, and no message is shown.
    if (!g) return false;
    const std::vector<double> counts(d.counts.begin(), d.counts.end());
    graph.GraphKind = d.graphKind;
    // BarMode is on for this one DrawArrays call and cleared again before the graph is shown.
    graph.BarMode = true;
    g->DrawArrays(d.binCentre, counts, static_cast<int>(counts.size()), 0.0, d.xMax, 0.0, d.yMax, d.xCaption,
                  d.yCaption);
    graph.BarMode = false;
    g->showGraph();
    return true;
}

std::string exportPath(const std::string& programDir, int32_t simNumber, bool jpeg) {
    return (std::filesystem::path(programDir) / "tmp" /
            ("image" + std::to_string(simNumber) + (jpeg ? ".jpg" : ".bmp")))
        .string();
}

bool exportPicture(const DetectorViewState& v, const std::string& programDir, int32_t& simNumber, Host& host,
                   int width, int height, const uint32_t* rgb) {
    const bool jpeg = v.cbJPG;
    const std::string path = exportPath(programDir, simNumber, jpeg);
    std::error_code ec;
    // The error code overload does not throw on a file system error; a folder that could not be
    // made shows up as a failed write below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const bool ok = jpeg ? writeJpeg(path, width, height, rgb) : writeBmp(path, width, height, rgb);
    if (!ok) {
        host.message("Cannot write the picture file " + path);
        return false;
    }
    host.openInViewer(path);
    // Moving on only after a successful write lets a failed export retry the same name. At
    // kMaxSimNumber the number stays put, so later exports of the same format reuse that path.
    if (simNumber < kMaxSimNumber) ++simNumber;
    return true;
}

}  // namespace zarp
