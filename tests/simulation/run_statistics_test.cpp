/*
 * Checks the statistics of a run and the screen histogram of its events with inputs small enough
 * to work out by hand. The statistics are plain calculations on coordinates and PM data. The bins
 * live in the run state: they are created once from the detector view and then counted into, and a
 * change of magnification needs a rebuild from the stored events, because a count no longer knows
 * the position it came from.
 */
#include "simulation/run_statistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::SimWorld;

TEST(RunStatistics, MeanAndSampleSigma) {
    // The squared deviations from the mean of 3 are 4, 1, 0 and 9; their sum of 14 is divided by n
    // - 1 = 3, not by 4.
    const double x[] = {1.0, 2.0, 3.0, 6.0};
    const double y[] = {-1.0, -1.0, -1.0, -1.0};
    const MeanSigma m = meanAndSigma(x, y, 4);
    EXPECT_DOUBLE_EQ(m.meanX, 3.0);
    EXPECT_DOUBLE_EQ(m.sigmaX, std::sqrt(14.0 / 3.0));
    EXPECT_DOUBLE_EQ(m.meanY, -1.0);
    EXPECT_DOUBLE_EQ(m.sigmaY, 0.0);
}

TEST(RunStatistics, OneEventHasNoSpread) {
    const double x[] = {123.0}, y[] = {-7.0};
    // With one value n - 1 is 0, so sigma has to be set to 0 rather than come out as the NaN of 0
    // / 0.
    const MeanSigma m = meanAndSigma(x, y, 1);
    EXPECT_EQ(m.meanX, 123.0);
    EXPECT_EQ(m.sigmaX, 0.0);
    EXPECT_EQ(m.sigmaY, 0.0);
}

TEST(RunStatistics, SolidAngleSigmaOfTwoPms) {
    SimWorld w;
    // Two active PMs 1000 um either side of the centre with 100 expected photoelectrons each.
    for (int k = 1; k <= w.s.pm.Count; ++k) w.s.pm.Active[k] = false;
    w.s.pm.Active[1] = w.s.pm.Active[2] = true;
    w.s.pm.X[1] = -1000;
    w.s.pm.X[2] = 1000;
    w.s.pm.Y[1] = w.s.pm.Y[2] = 0;
    w.s.pm.ExpectedPe[1] = w.s.pm.ExpectedPe[2] = 100;
    w.s.optics.ExpectedTotal = 200;
    double sx, sy;
    solidAngleSigma(w.s.pm, w.s.optics.ExpectedTotal, sx, sy);
    // sqrt(2 x 100 x (1000 / 200)^2) = sqrt(5000)
    EXPECT_NEAR(sx, std::sqrt(5000.0), 1e-9);
    EXPECT_EQ(sy, 0.0);
    // A total of 0 must give 0 and not a division by it.
    w.s.optics.ExpectedTotal = 0;
    solidAngleSigma(w.s.pm, w.s.optics.ExpectedTotal, sx, sy);
    EXPECT_EQ(sx, 0.0);
}

TEST(ScreenBins, MadeOnceForTheViewOfThatMoment) {
    SimWorld w;
    w.s.detView.pictureWidth = 601;
    w.s.detView.pictureHeight = 500;
    w.s.detView.iScreenBins = 4;
    ensureScreenBins(w.s.ScreenBins, w.s.detView);
    const ScreenBinCounts& b = w.s.ScreenBins;
    ASSERT_TRUE(b.created);
    // 601 / 4 is cut to 150, while counts has room for one column and one row more than nx and ny.
    EXPECT_EQ(b.nx, 150);
    EXPECT_EQ(b.ny, 125);
    EXPECT_EQ(b.counts.size(), 151u * 126u);
    // A later view size or bin does not remake them.
    w.s.detView.pictureWidth = 1000;
    w.s.detView.iScreenBins = 1;
    ensureScreenBins(w.s.ScreenBins, w.s.detView);
    EXPECT_EQ(b.nx, 150);
    EXPECT_EQ(b.bin, 4);
}

TEST(ScreenBins, AtLeastOneBinEachWay) {
    SimWorld w;
    w.s.detView.iScreenBins = 10000;
    // 600 / 10000 is cut to 0, so the minimum of 1 applies; with the extra row and column that
    // makes 2 x 2 counts.
    ensureScreenBins(w.s.ScreenBins, w.s.detView);
    EXPECT_EQ(w.s.ScreenBins.nx, 1);
    EXPECT_EQ(w.s.ScreenBins.ny, 1);
    EXPECT_EQ(w.s.ScreenBins.counts.size(), 4u);
}

TEST(ScreenBins, CountsInsideTheViewOnly) {
    SimWorld w;
    ensureScreenBins(w.s.ScreenBins, w.s.detView);  // 600 x 500, bins of 1 pixel, 2 pixels per mm
    struct Case {
        double x, y;
        bool counted;
        int bx, by;
    } cases[] = {
        {0, 0, true, 300, 250},           {1000, -500, true, 302, 249},
        {-150000, -125000, true, 0, 0},    // the top-left pixel
        {-150300, 0, false, 0, 0},         // one pixel left of the picture
        {149500, 124500, true, 599, 499},  // the last pixel
        {150000, 0, false, 0, 0},          // right of the picture
        {0, 125000, false, 0, 0},          // below it
    };
    // The centre is pixel (300, 250) and 1000 um are 2 pixels, which gives 302; -500 um in Y gives
    // 249, so Y grows downwards on the screen.
    for (const Case& c : cases) {
        int bx = -1, by = -1;
        EXPECT_EQ(screenBinOf(w.s.ScreenBins, w.s.detView, c.x, c.y, bx, by), c.counted)
            << c.x << ", " << c.y;
        if (c.counted) {
            EXPECT_EQ(bx, c.bx);
            EXPECT_EQ(by, c.by);
        }
    }
    countInScreenBins(w.s.ScreenBins, w.s.detView, 0, 0);
    countInScreenBins(w.s.ScreenBins, w.s.detView, 0, 0);
    countInScreenBins(w.s.ScreenBins, w.s.detView, 150000, 0);
    int64_t total = 0;
    for (int32_t c : w.s.ScreenBins.counts) total += c;
    EXPECT_EQ(total, 2);
    // Consecutive rows lie 600 entries apart here.
    EXPECT_EQ(w.s.ScreenBins.counts[300 + 250 * 600], 2);
}

TEST(ScreenBins, RebuiltFromTheEventsAfterAZoom) {
    SimWorld w;
    ensureScreenBins(w.s.ScreenBins, w.s.detView);
    w.s.events.records.emplace_back(1, 10000.0, 0.0, 0.0, 0.0, 0.0);
    countInScreenBins(w.s.ScreenBins, w.s.detView, 10000.0, 0.0);
    EXPECT_EQ(w.s.ScreenBins.counts[320 + 250 * 600], 1);
    w.s.detView.seMagni = 20;  // 4 pixels per mm
    w.s.detView.screenBinsStale = true;
    // The 10 mm of the event were 20 pixels from the centre (320) and are now 40 (340); the old
    // bin has to be emptied as well.
    rebuildScreenBins(w.s.ScreenBins, w.s.detView, w.s.events);
    EXPECT_EQ(w.s.ScreenBins.counts[320 + 250 * 600], 0);
    EXPECT_EQ(w.s.ScreenBins.counts[340 + 250 * 600], 1);
    EXPECT_FALSE(w.s.detView.screenBinsStale);
}

}  // namespace
}  // namespace zarp
