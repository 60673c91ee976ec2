// Photocathode inside tests and the SiPM pixel grid.

#include "geometry/photocathode.h"

#include <gtest/gtest.h>

namespace zarp {
namespace {

struct InsideCase {
    double dx, dy;  // in units of the half size h
    bool round, square, hexagon;
};

TEST(Photocathode, InsideTestsOfTheThreeShapes) {
    const double h = 10000.0;
    const InsideCase cases[] = {
        {0.0, 0.0, true, true, true},     {0.0, 0.99, true, true, true},  // just below the hexagon's corner
        {0.5, 0.8, true, true, false},                                    // beyond the hexagon's slanted side
        {0.8, 0.4, true, true, true},                                     // beside the flat side
        {0.87, 0.0, true, true, false},   // beyond the flat side at x = 0.866 h
        {0.8, 0.8, false, true, false},   // square corner, outside the circle
        {1.0, 0.0, false, false, false},  // on the outline: strict inequalities
        {0.0, -1.0, false, false, false}, {-0.7, -0.7, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
        const double dx = c.dx * h, dy = c.dy * h;
        EXPECT_EQ(insideRound(h * h, dx, dy), c.round);
        EXPECT_EQ(insideSquare(h, dx, dy), c.square);
        EXPECT_EQ(insideHexagon(h, dx, dy), c.hexagon);
    }
}

TEST(Photocathode, ArrayShapeSelectsTheTest) {
    const double h = 10000.0;
    EXPECT_FALSE(insidePhotocathode(0, h, 8000, 8000));
    EXPECT_TRUE(insidePhotocathode(1, h, 8000, 8000));
    EXPECT_FALSE(insidePhotocathode(2, h, 8000, 8000));
    EXPECT_TRUE(insidePhotocathode(2, h, 8000, 4000));
}

TEST(SipmPixels, ColumnAndRowCountFromTheTopLeftCorner) {
    // 3000 um SiPM, 60 pixels of 50 um.
    const double h = 1500.0, s = 50.0;
    EXPECT_EQ(sipmPixel(h, s, 60, -1499.0, -1499.0).column, 0);
    const PixelIndex centre = sipmPixel(h, s, 60, 0.0, 10.0);
    EXPECT_EQ(centre.column, 30);
    EXPECT_EQ(centre.row, 30);
    const PixelIndex p = sipmPixel(h, s, 60, -1451.0, 1449.9);
    EXPECT_EQ(p.column, 0);  // trunc(49 / 50)
    EXPECT_EQ(p.row, 58);    // trunc(2949.9 / 50)
    // A point a rounding error inside the far edge stays on the last pixel.
    EXPECT_EQ(sipmPixel(h, s, 60, 1500.0 - 1e-12, 1499.999999).column, 59);
}

}  // namespace
}  // namespace zarp
