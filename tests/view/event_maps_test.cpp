#include "view/event_maps.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarp {
namespace {

// A 600 x 500 picture at 2 pixels per mm: the detector centre at pixel (300, 250); bins of 10 pixels
// (5 mm), 60 x 50 of them.
struct MapFixture : ::testing::Test {
    ViewTransform t;  // the defaults: 600 x 500, no pan, zoom 10
    struct Ev {
        double x, y, value;
    };

    EventMapCache make(const std::vector<Ev>& events, EventMapOptions o) {
        EventMapCache m;
        startEventMap(m, t, o);
        for (const Ev& e : events) addToEventMap(m, e.x, e.y, e.value);
        finishEventMap(m);
        return m;
    }
    int cell(int bx, int by) const { return bx + by * 60; }
    static EventMapOptions options(int mode) {
        EventMapOptions o;
        o.mode = mode;
        o.bin = 10;
        return o;
    }
};

TEST_F(MapFixture, EventsGoToTheBinOfTheirPixelAndOutsideTheGridAreIgnored) {
    const EventMapGrid g = eventMapGrid(600, 500, 10);
    EXPECT_EQ(g.nx, 60);
    EXPECT_EQ(g.ny, 50);
    // A bin larger than the picture still gives one bin each way; 7-pixel bins leave a strip unbinned.
    EXPECT_EQ(eventMapGrid(600, 500, 1000).nx, 1);
    EXPECT_EQ(eventMapGrid(600, 500, 7).nx, 85);
    const struct {
        double x, y;
        int cell;
    } cases[] = {
        {0, 0, 30 + 25 * 60},          // the centre pixel (300, 250)
        {4000, 0, 30 + 25 * 60},       // pixel 308: the same bin
        {5000, 0, 31 + 25 * 60},       // pixel 310: the next one
        {-4000, -4000, 29 + 24 * 60},  // pixel (292, 242)
        {-150000, -125000, 0},         // pixel (0, 0)
        {-150500, 0, -1},              // pixel -1: left of the picture
        {150000, 0, -1},               // pixel 600: beyond the last bin
        {0, 124500, 30 + 49 * 60},     // pixel row 499
        {0, 125000, -1},               // row 500
    };
    for (const auto& c : cases) EXPECT_EQ(eventMapCell(g, t, c.x, c.y), c.cell) << c.x << ", " << c.y;
    // With 7-pixel bins pixel 597 lies right of the 85th bin.
    EXPECT_EQ(eventMapCell(eventMapGrid(600, 500, 7), t, 148500, 0), -1);
}

TEST_F(MapFixture, BinSizeInMicrometres) {
    EXPECT_EQ(eventMapBinSizeUm(10, 2.0), 5000);
    EXPECT_EQ(eventMapBinSizeUm(3, 2.2), 1364);
    EXPECT_EQ(eventMapBinSizeUm(1, 200.0), 5);
}

// Two events in one bin, one in the next: the released count scale runs from 0 to the largest count.
TEST_F(MapFixture, PositionsCountPerBinOnTheCountScale) {
    const std::vector<Ev> ev = {{0, 0, 0}, {4000, 0, 0}, {5000, 0, 0}};
    const int a = cell(30, 25), b = cell(31, 25);
    struct Case {
        const char* what;
        EventMapOptions o;
        int16_t levelA, levelB;
    };
    std::vector<Case> cases;
    cases.push_back({"released", options(kMapPositions), 255, 128});  // 127.5 rounds to even
    {
        auto o = options(kMapPositions);
        o.suppressMax = true;
        cases.push_back({"suppress max", o, kMapBinHidden, 128});
    }
    {
        auto o = options(kMapPositions);
        o.minCount = 2;
        cases.push_back({"at least 2", o, 255, kMapBinHidden});
    }
    {
        // Equal ends are one apart; the lowest count is at level 0, which is never drawn.
        auto o = options(kMapPositions);
        o.fixedScale = true, o.low = 1, o.high = 1;
        cases.push_back({"fixed 1..1", o, 255, kMapBinHidden});
    }
    {
        // Level 1 is drawn unless the bottom colour is suppressed.
        auto o = options(kMapPositions);
        o.fixedScale = true, o.low = 0, o.high = 255;
        cases.push_back({"fixed 0..255", o, 2, 1});
        o.suppressMin = true;
        cases.push_back({"fixed 0..255, suppress min", o, 2, kMapBinHidden});
    }
    {
        // Counts above the scale take its top.
        auto o = options(kMapPositions);
        o.fixedScale = true, o.low = 0, o.high = 1;
        cases.push_back({"fixed 0..1", o, 255, 255});
    }
    {
        // A scale typed upside down clamps every count to its upper end.
        auto o = options(kMapPositions);
        o.fixedScale = true, o.low = 5, o.high = 2;
        cases.push_back({"fixed 5..2", o, 255, 255});
    }
    for (const Case& c : cases) {
        const EventMapCache m = make(ev, c.o);
        EXPECT_EQ(m.counts[static_cast<size_t>(a)], 2) << c.what;
        EXPECT_EQ(m.counts[static_cast<size_t>(b)], 1) << c.what;
        EXPECT_EQ(m.largestCount, 2) << c.what;
        EXPECT_EQ(m.levels[static_cast<size_t>(a)], c.levelA) << c.what;
        EXPECT_EQ(m.levels[static_cast<size_t>(b)], c.levelB) << c.what;
        int drawn = 0;
        for (int16_t v : m.levels) drawn += v != kMapBinHidden;
        EXPECT_EQ(drawn, (c.levelA != kMapBinHidden) + (c.levelB != kMapBinHidden)) << c.what;
    }
}

// Energies 0.9 and 1.1 in one bin (mean 1.0), 1.3 in the next, 0 alone in a third bin: the means are
// shown between the smallest and the largest mean; a bin whose sum is 0 is not drawn but counts for
// the scale.
TEST_F(MapFixture, MeansPerBinOnTheirScale) {
    const std::vector<Ev> ev = {{0, 0, 0.9}, {4000, 0, 1.1}, {5000, 0, 1.3}, {20000, 0, 0.0}};
    const size_t a = static_cast<size_t>(cell(30, 25)), b = static_cast<size_t>(cell(31, 25)),
                 z = static_cast<size_t>(cell(34, 25));
    for (int mode : {kMapEnergy, kMapChiSquare, kMapSum}) {
        EventMapCache m = make(ev, options(mode));
        EXPECT_DOUBLE_EQ(m.sums[a], 2.0);
        EXPECT_EQ(m.counts[a], 2);
        EXPECT_TRUE(m.scaleFound);
        EXPECT_DOUBLE_EQ(m.foundLow, 0.0);
        EXPECT_DOUBLE_EQ(m.foundHigh, 1.3);
        EXPECT_EQ(m.levels[a], 196);  // 255 * 1.0 / 1.3 = 196.15
        EXPECT_EQ(m.levels[b], 255);
        EXPECT_EQ(m.levels[z], kMapBinHidden);
    }
    // At least two events: only the first bin is shown; its mean is both ends of the scale, widened
    // to one unit, so it takes the bottom colour, which "Suppress min" hides.
    auto o = options(kMapEnergy);
    o.minCount = 2;
    EventMapCache m = make(ev, o);
    EXPECT_DOUBLE_EQ(m.foundLow, 1.0);
    EXPECT_DOUBLE_EQ(m.foundHigh, 1.0);
    EXPECT_DOUBLE_EQ(m.high, 2.0);
    EXPECT_EQ(m.levels[a], 0);
    EXPECT_EQ(m.levels[b], kMapBinHidden);
    o.suppressMin = true;
    EXPECT_EQ(make(ev, o).levels[a], kMapBinHidden);
    // The fixed scale clamps: 1.0 at the top of 0.8 .. 1.0, 1.3 above it; "Suppress max" hides both;
    // level 1 is hidden with "Suppress min" in these modes.
    o = options(kMapEnergy);
    o.fixedScale = true, o.low = 0.8, o.high = 1.0;
    m = make(ev, o);
    EXPECT_EQ(m.levels[a], 255);
    EXPECT_EQ(m.levels[b], 255);
    EXPECT_EQ(m.levels[z], kMapBinHidden);
    o.suppressMax = true;
    m = make(ev, o);
    EXPECT_EQ(m.levels[a], kMapBinHidden);
    EXPECT_EQ(m.levels[b], kMapBinHidden);
    o = options(kMapEnergy);
    o.fixedScale = true, o.low = 0.9955, o.high = 1.51;  // bin a at 255 * 0.0045 / 0.5145 = 2.2 -> 2
    EXPECT_EQ(make(ev, o).levels[a], 2);
    o.low = 0.998;  // 255 * 0.002 / 0.512 = 1.0 -> 1
    EXPECT_EQ(make(ev, o).levels[a], 1);
    o.suppressMin = true;
    EXPECT_EQ(make(ev, o).levels[a], kMapBinHidden);
}

TEST_F(MapFixture, TheCacheIsForOneViewAndOneSetOfSettings) {
    const EventMapOptions o = options(kMapPositions);
    EventMapCache m = make({{0, 0, 0}}, o);
    EXPECT_TRUE(m.current(t, o));
    ViewTransform moved = t;
    moved.panX = 1;
    EXPECT_FALSE(m.current(moved, o));
    ViewTransform zoomed = t;
    zoomed.magni = 11;
    EXPECT_FALSE(m.current(zoomed, o));
    EventMapOptions other = o;
    other.suppressMin = true;
    EXPECT_FALSE(m.current(t, other));
    other = o;
    other.bin = 2;
    EXPECT_FALSE(m.current(t, other));
    m.valid = false;
    EXPECT_FALSE(m.current(t, o));
}

TEST(EventMapTitle, OnePerMode) {
    EXPECT_STREQ(eventMapTitle(kMapPositions), "Events");
    EXPECT_STREQ(eventMapTitle(kMapEnergy), "Energy");
    EXPECT_STREQ(eventMapTitle(kMapChiSquare), "Error");
    EXPECT_STREQ(eventMapTitle(kMapSum), "Sum signal");
}

}  // namespace
}  // namespace zarp
