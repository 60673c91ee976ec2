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

// Nodes with fewer counted events than the display's minimum are left empty and out of the range;
// maps without counts (evaluated or loaded) show every non-zero cell.
TEST(ScanLayers, CellsBelowTheEventMinimumStayEmpty) {
    struct Case {
        int32_t value, events, minEvents;
        bool shown;
    };
    const Case cases[] = {
        {420, 100, 1, true}, {420, 100, 100, true}, {420, 99, 100, false}, {420, 0, 1, false},
        {0, 100, 1, false},  {420, -1, 100, true},  {0, -1, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolutionCellShown(c.value, c.events, c.minEvents), c.shown)
            << c.value << " " << c.events << " " << c.minEvents;

    const int32_t v[] = {300, 420, 0, 380, 515};
    const int32_t events[] = {5, 200, 200, 200, 8};
    double low = -1, high = -1;
    ASSERT_TRUE(resolutionRange(v, events, 5, 10, low, high));
    EXPECT_EQ(low, 380.0);
    EXPECT_EQ(high, 420.0);
    ASSERT_TRUE(resolutionRange(v, nullptr, 5, 10, low, high));
    EXPECT_EQ(low, 300.0);
    EXPECT_EQ(high, 515.0);
    EXPECT_FALSE(resolutionRange(v, events, 5, 1000, low, high));
}

// A point belongs to the node whose cell holds it; beyond the outer half cells there is none.
TEST(ScanLayers, PointsFindTheNodeOfTheirCell) {
    const ScanLayerGrid g{3, 2, -3000.0, 0.0, 3000.0};  // nodes x -3000, 0, 3000; y 0, 3000
    struct Case {
        double x, y;
        int node;
    };
    const Case cases[] = {
        {0, 0, 1},      {-3000, 3000, 3}, {1499, 1499, 1}, {1501, 1501, 5}, {-4499, -1499, 0},
        {-4501, 0, -1}, {4501, 0, -1},    {0, -1501, -1},  {0, 4501, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(scanNodeAt(g, c.x, c.y), c.node) << c.x << ", " << c.y;
    EXPECT_EQ(scanNodeAt(ScanLayerGrid{}, 0, 0), -1);
    EXPECT_EQ(scanReadout(420, -380, 12, -7), "  ResX: 420 ResY -380  DistX: 12 DistY: -7");
}

}  // namespace
}  // namespace zarp
