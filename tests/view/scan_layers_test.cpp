// The area-scan layers of the detector view: node cells on the picture and the resolution's colour
// range.

#include "view/scan_layers.h"

#include <gtest/gtest.h>

namespace zarp {
namespace {

// At the default zoom (2 pixels per mm) a 3 mm cell is 6 pixels, centred on its node; adjacent cells
// meet without a gap.
TEST(ScanLayers, CellsAreCentredOnTheirNodes) {
    ViewTransform t;  // 600 x 500, centre (300, 250)
    const ScanLayerGrid g{3, 2, -3000.0, 0.0, 3000.0};
    const PixelRect c = scanCellRect(t, g, 1, 0);  // node (0, 0)
    EXPECT_EQ(c.x, 297);
    EXPECT_EQ(c.y, 247);
    EXPECT_EQ(c.width, 6);
    EXPECT_EQ(c.height, 6);
    const PixelRect right = scanCellRect(t, g, 2, 0);
    EXPECT_EQ(right.x, c.x + c.width);
    const PixelRect below = scanCellRect(t, g, 1, 1);
    EXPECT_EQ(below.y, c.y + c.height);  // detector Y grows downwards on the screen
    t.magni = 1;                         // 0.2 pixels per mm: a 3 mm cell still shows
    EXPECT_EQ(scanCellRect(t, g, 0, 0).width, 1);
}

TEST(ScanLayers, ResolutionRangeLeavesOutTheEmptyCells) {
    const int32_t v[] = {0, 420, 0, 380, 515, 0};
    double low = -1, high = -1;
    ASSERT_TRUE(resolutionRange(v, 6, low, high));
    EXPECT_EQ(low, 380.0);
    EXPECT_EQ(high, 515.0);
    const int32_t none[] = {0, 0};
    EXPECT_FALSE(resolutionRange(none, 2, low, high));
}

}  // namespace
}  // namespace zarp
