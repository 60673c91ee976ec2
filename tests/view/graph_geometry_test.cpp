/*
 * Pins the arithmetic that places a graph on its picture: automatic limits, tick counts,
 * conversion between values and pixels, bar widths and marker columns. The plot spans columns 85
 * to 445 and rows 15 to 315, which gives X 360 pixels and Y 300, with rows growing downwards as
 * values fall. Apart from the autoAxis tests, the axes are built by hand, so the expected pixels
 * follow directly from start and stop.
 */
#include "view/graph_geometry.h"

#include <gtest/gtest.h>

namespace zarp {
namespace {

// Takes the values as given, without rounding; lastTick is not computed here.
GraphAxis locked(double start, double stop, double step, double firstTick) {
    GraphAxis a;
    a.start = start;
    a.stop = stop;
    a.step = step;
    a.firstTick = firstTick;
    a.autoScale = false;
    return a;
}

// A range of zero could not be scaled to pixels, so 5..5 becomes 4..6.
TEST(GraphAxisAuto, EqualLimitsWidenByOneOnEachSide) {
    GraphAxis x = autoAxis(5.0, 5.0, 6);
    EXPECT_DOUBLE_EQ(x.start, 4.0);
    EXPECT_DOUBLE_EQ(x.stop, 6.0);
    EXPECT_DOUBLE_EQ(x.step, 0.33333);  // 2/6 as the field shows it
    EXPECT_DOUBLE_EQ(x.firstTick, 4.0);
    EXPECT_EQ(x.lastTick, 6);
    EXPECT_TRUE(x.autoScale);
}

TEST(GraphAxisAuto, ValuesAreRoundedToFiveSignificantDigits) {
    GraphAxis y = autoAxis(0.123456789, 1234.56789, 5);
    EXPECT_DOUBLE_EQ(y.start, 0.12346);
    EXPECT_DOUBLE_EQ(y.firstTick, 0.12346);
    EXPECT_DOUBLE_EQ(y.stop, 1234.6);
    // The step is taken from the exact limits and rounded afterwards; the rounded limits would
    // give 246.895, shown as 246.9.
    EXPECT_DOUBLE_EQ(y.step, 246.89);  // (1234.56789 - 0.123456789) / 5 = 246.8888...
    EXPECT_EQ(y.lastTick, 5);
}

// The result is the largest i for which firstTick + i * step does not pass stop. For a first tick
// of 5 and a step of 3, 8 fits below 10 but 11 does not, so it is 1.
TEST(GraphAxisLocked, LastTickIndex) {
    struct Case {
        GraphAxis a;
        int expected;
        const char* what;
    };
    const Case cases[] = {
        {locked(0, 6, 1, 0), 6, "exact fit"},
        {locked(0, 1, 0.2, 0), 5, "accumulated rounding of 5 x 0.2 stays within the tolerance"},
        {locked(0, 1, 0.3, 0), 3, "partial last division"},
        {locked(0, 1, 2, 0), 0, "step larger than the range: only the first tick"},
        {locked(0, 10, 3, 5), 1, "first tick inside the range"},
        {locked(0, 1, 0, 0), 0, "zero step"},
        {locked(0, 1, -0.1, 0), 0, "negative step"},
        {locked(0, 1, 1e-9, 0), 1000, "absurdly fine step is bounded"},
    };
    for (const auto& c : cases) EXPECT_EQ(lockedLastTick(c.a), c.expected) << c.what;
}

TEST(GraphPixelMap, RoundsHalfToEvenAndMapsBack) {
    GraphAxis x = locked(0, 360, 60, 0);
    GraphAxis y = locked(0, 300, 60, 0);
    EXPECT_EQ(dataToPixelX(0, x), 85);
    EXPECT_EQ(dataToPixelX(360, x), 445);
    EXPECT_EQ(dataToPixelX(0.5, x), 85);  // ties to even
    EXPECT_EQ(dataToPixelX(1.5, x), 87);
    EXPECT_EQ(dataToPixelY(0, y), 315);
    EXPECT_EQ(dataToPixelY(300, y), 15);
    // The offset is rounded before it is taken from 315; rounding the row 312.5 itself to even
    // would give 312.
    EXPECT_EQ(dataToPixelY(2.5, y), 313);  // 315 - round(2.5) = 315 - 2
    EXPECT_DOUBLE_EQ(pixelToDataX(265, x), 180);
    EXPECT_DOUBLE_EQ(pixelToDataY(165, y), 150);

    GraphAxis xs = locked(-2, 2, 1, -2);
    for (int px : {85, 100, 265, 444, 445}) EXPECT_EQ(dataToPixelX(pixelToDataX(px, xs), xs), px);
}

TEST(GraphPixelMap, DegenerateAxisDoesNotOverflow) {
    GraphAxis zero = locked(1, 1, 1, 1);
    // (2 - 1) / 0 is infinite, and converting that to int unchecked would be undefined behaviour.
    const int c = dataToPixelX(2, zero);  // infinite offset saturates
    EXPECT_GT(c, 445);
    EXPECT_FALSE(markerColumn(2, zero).has_value());
}

TEST(GraphTicks, ColumnsAndRowsFollowFirstTickAndStep) {
    GraphAxis x = locked(0, 6, 1, 0.5);
    EXPECT_DOUBLE_EQ(xTickColumn(x, 0), 85 + 30);
    // Tick 2 is at 0.5 + 2 x 1 = 2.5, and one unit is 360 / 6 = 60 pixels.
    EXPECT_DOUBLE_EQ(xTickColumn(x, 2), 85 + 30 + 120);
    GraphAxis y = locked(0, 5, 1, 0);
    EXPECT_DOUBLE_EQ(yTickRow(y, 0), 315);
    EXPECT_DOUBLE_EQ(yTickRow(y, 5), 15);
}

// Snapping to zero has to follow the scale of the axis: a fixed cutoff wide enough for 5.6e-17
// would also wipe out ticks of 1e-20.
TEST(GraphTicks, ValueNearZeroReadsAsZero) {
    GraphAxis y = locked(-0.3, 0.3, 0.1, -0.3);
    EXPECT_EQ(tickValue(y, 3), 0.0);  // -0.3 + 3 x 0.1 leaves -5.6e-17 in doubles
    EXPECT_DOUBLE_EQ(tickValue(y, 4), 0.1);
    GraphAxis tiny = locked(-3e-20, 3e-20, 1e-20, -3e-20);
    EXPECT_DOUBLE_EQ(tickValue(tiny, 1), -2e-20);  // small scales keep their values
}

// The half width is half the mean spacing of the points in pixels, 0.5 x 360 x (xLast - x0) /
// ((count - 1) x (stop - start)), truncated, plus 1 and held within 1..360. One point has no
// spacing, so it gets 180 instead of a division by zero.
TEST(GraphBars, HalfWidth) {
    struct Case {
        int count;
        double x0, xLast, start, stop;
        int expected;
        const char* what;
    };
    const Case cases[] = {
        {1, 3, 3, 0, 10, 180, "one point: a bar 361 pixels wide"},
        {10, 0, 9, 0, 9, 21, "0.5 x 360 x 9 / (9 x 9) = 20, +1"},
        {201, 0, 1000, 0, 1000, 1, "fine histogram: 0.9 truncates to 0, +1"},
        {2, 0, 100, 0, 1, 360, "bins far wider than the plot are clamped"},
        {2, 0, 2, 0, 1, 360, "0.5 x 360 x 2 / 1 = 360 exactly: Trunc + 1 = 361 is clamped"},
        {2, 0, 1.999, 0, 1, 360, "359.82 truncates to 359, +1"},
        {5, 4, 0, -0, 4, 1, "descending X is clamped to 1"},
    };
    for (const auto& c : cases) {
        GraphAxis x = locked(c.start, c.stop, 1, c.start);
        EXPECT_EQ(barHalfWidth(c.count, c.x0, c.xLast, x), c.expected) << c.what;
    }
}

// Both edge columns count as inside; a value one pixel beyond either edge gives no column.
TEST(GraphMarkerColumn, OnlyInsideThePlot) {
    GraphAxis x = locked(0, 360, 60, 0);
    EXPECT_EQ(markerColumn(0, x), 85);
    EXPECT_EQ(markerColumn(360, x), 445);
    EXPECT_EQ(markerColumn(100, x), 185);
    EXPECT_FALSE(markerColumn(-1, x).has_value());
    EXPECT_FALSE(markerColumn(361, x).has_value());
}

}  // namespace
}  // namespace zarp
