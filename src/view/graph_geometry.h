#pragma once
// Fixed geometry of the graph picture: data <-> pixel maps, axis scales and their ticks, bar widths.
// The picture is 470 x 370 pixels; the plot area spans columns 85..445 (360 pixels for the X range)
// and rows 15..315 (300 pixels for the Y range, Y growing upwards).

#include <optional>

namespace zarp {

namespace graph_geom {
inline constexpr int kPictureWidth = 470;
inline constexpr int kPictureHeight = 370;
inline constexpr int kLeft = 85;
inline constexpr int kTop = 15;
inline constexpr int kRight = 445;
inline constexpr int kBottom = 315;
inline constexpr int kWidth = kRight - kLeft;   // 360
inline constexpr int kHeight = kBottom - kTop;  // 300
inline constexpr int kXDivisions = 6;
inline constexpr int kYDivisions = 5;
}  // namespace graph_geom

// One axis of the plot. autoScale: the limits follow the data limits (lock box unchecked).
struct GraphAxis {
    double start = 0.0;
    double stop = 1.0;
    double step = 1.0;
    double firstTick = 0.0;
    int lastTick = 0;  // index of the last tick drawn: ticks k = 0..lastTick
    bool autoScale = true;
};

// The auto scale over [lo, hi] with `divisions` steps. Equal limits widen to lo - 1 .. hi + 1. Every
// value is rounded to 5 significant digits, the precision shown in the axis fields, so the stored
// scale equals what the user reads.
GraphAxis autoAxis(double lo, double hi, int divisions);

// Index of the last tick of a locked axis: the largest n such that firstTick + k step <= stop x 1.00001
// for every k = 1..n; 0 when even the first step leaves the range (or the step cannot advance).
int lockedLastTick(const GraphAxis& a);

// Data -> pixel (Round = half to even) and pixel -> data.
int dataToPixelX(double x, const GraphAxis& ax);
int dataToPixelY(double y, const GraphAxis& ay);
double pixelToDataX(int px, const GraphAxis& ax);
double pixelToDataY(int py, const GraphAxis& ay);

// Positions of tick k (before rounding): column of the X axis, row of the Y axis.
double xTickColumn(const GraphAxis& ax, int k);
double yTickRow(const GraphAxis& ay, int k);

// Value of tick k: firstTick + k step, with the rounding residue of a tick meant to be 0 removed
// (so a label reads "0", not "-1.11E-16").
double tickValue(const GraphAxis& a, int k);

// Half-width d of the bars of a histogram of `count` points spanning x0..xLast: 180 for one point,
// otherwise Trunc(0.5 x 360 (xLast - x0) / ((stop - start)(count - 1))) + 1, clamped to 1..360.
// Bars are 2d + 1 pixels wide, so neighbouring bins touch.
int barHalfWidth(int count, double x0, double xLast, const GraphAxis& ax);

// Column of a vertical marker line at data X v, or nothing when it falls outside columns 85..445.
std::optional<int> markerColumn(double v, const GraphAxis& ax);

}  // namespace zarp
