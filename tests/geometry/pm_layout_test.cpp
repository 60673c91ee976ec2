// PM array layouts: counts, disabled corners and centres of the predefined arrangements and of the
// regular-array rule.

#include "geometry/pm_layout.h"

#include <gtest/gtest.h>

#include <set>

#include "session/array_settings.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// choose() follows the path of a user's choice: the setting is changed first, then
// ApplyArrangement rebuilds s.pm from it. host must be declared before s, because s is constructed
// from it and members are initialised in the order of declaration. PM numbers run from 1 to Count,
// also in the set that disabled() returns.
struct ArrayFixture : ::testing::Test {
    TestHost host;
    RunState s{host};
    void choose(int arrangement) {
        s.settings.det.coPMTarrangement = arrangement;
        ApplyArrangement(s);
    }
    std::set<int> disabled() const {
        std::set<int> d;
        for (int i = 1; i <= s.pm.Count; ++i)
            if (s.pm.Disabled[i]) d.insert(i);
        return d;
    }
};

// count includes the disabled PMs: 27 slots less 8 disabled leave the 19 PMs of kArrangement19,
// and 45 less 8 leave 37.
struct PresetCase {
    int arrangement;
    int count;
    std::set<int> disabled;
    int magni;
};

TEST_F(ArrayFixture, PredefinedLayoutsGiveTheirCountsDisabledCornersAndZoom) {
    // The disabled numbers are the two ends of the outer rows. For 19 PMs the rows hold 5, 6, 5, 6
    // and 5, so row 1 is 1 to 5 and row 2 is 6 to 11; without their ends the rows have 3, 4, 5, 4
    // and 3.
    const PresetCase cases[] = {
        {kArrangement4, 4, {}, 25},
        {kArrangement7, 7, {}, 20},
        {kArrangement9, 9, {}, 25},
        {kArrangement19, 27, {1, 5, 6, 11, 17, 22, 23, 27}, 17},
        {kArrangement37, 45, {1, 6, 7, 13, 33, 39, 40, 45}, 7},
        {kArrangement64, 64, {}, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrangement);
        // Zoom, pan and mode start at values that no case expects, so a layout that left the view
        // alone would fail.
        s.detView.seMagni = 3;
        s.detView.panX = 12;
        s.detView.mode = ViewMode::Ruler;
        choose(c.arrangement);
        EXPECT_EQ(s.pm.Count, c.count);
        EXPECT_EQ(disabled(), c.disabled);
        EXPECT_EQ(s.pm.DisabledCount, static_cast<int>(c.disabled.size()));
        EXPECT_EQ(s.detView.seMagni, c.magni);
        EXPECT_EQ(s.detView.panX, 0);
        EXPECT_EQ(s.detView.mode, ViewMode::Navigation);
        EXPECT_EQ(s.settings.det.lbActiveMode, 1);
        // Every enabled PM of a predefined layout is read out.
        for (int i = 1; i <= s.pm.Count; ++i) EXPECT_EQ(s.pm.Active[i], !s.pm.Disabled[i]) << i;
    }
}

TEST_F(ArrayFixture, ThirtySevenHexagonalPmsUseARadialLrf) {
    // Cleared first, so that a true value afterwards can only come from choosing the layout.
    s.settings.alg.cbForce1Dresponse = false;
    choose(kArrangement37);
    EXPECT_TRUE(s.settings.alg.cbForce1Dresponse);
    EXPECT_EQ(s.settings.det.cbPMTshape, 2);

    // With "Force 2D LRF" on, the radial LRF is what the generation gets, and the old LRF is stale.
    s.settings.alg.cbForce2Dresponse = true;
    s.settings.alg.cbForce1Dresponse = false;
    s.lrf.Mode2D = true;
    s.flags.LrfReady = true;
    choose(kArrangement37);
    EXPECT_TRUE(s.settings.alg.cbForce1Dresponse);
    EXPECT_FALSE(s.settings.alg.cbForce2Dresponse);
    EXPECT_FALSE(s.lrf.Mode2D);
    EXPECT_FALSE(s.flags.LrfReady);
}

TEST_F(ArrayFixture, NineteenPmsFormAHexagonAroundTheCentre) {
    choose(kArrangement19);
    // PMs 12 to 16 form the middle row, with 14 at its centre and 12 two pitches of 28000 to the
    // left.
    EXPECT_EQ(s.pm.X[14], 0.0);
    EXPECT_EQ(s.pm.Y[14], 0.0);
    EXPECT_EQ(s.pm.X[12], -56000.0);
    EXPECT_EQ(s.pm.Y[12], 0.0);
    // Row 1 holds 5 PMs at round(-2 * 28000 * 0.866); row 2 holds 6, shifted by half a pitch.
    EXPECT_EQ(s.pm.Y[1], -48496.0);
    // Six PMs in a row put the ends 2.5 pitches from the centre: 2.5 * 28000 = 70000.
    EXPECT_EQ(s.pm.X[6], -70000.0);
    EXPECT_EQ(s.pm.X[11], 70000.0);
    EXPECT_EQ(s.pm.Y[6], -24248.0);
}

TEST_F(ArrayFixture, SevenAndFourPmsSitWhereTheRowsPutThem) {
    choose(kArrangement7);
    // Element 0 is a filler, as PMs count from 1. The rows hold 2, 3 and 2 PMs at a pitch of 39000
    // and lie 39000 * 0.866 = 33774 apart.
    const double x7[] = {0, -19500, 19500, -39000, 0, 39000, -19500, 19500};
    const double y7[] = {0, -33774, -33774, 0, 0, 0, 33774, 33774};
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(s.pm.X[i], x7[i]) << i;
        EXPECT_EQ(s.pm.Y[i], y7[i]) << i;
    }
    choose(kArrangement4);
    // Square packing of 2 x 2: the centres lie half the pitch of 39000 from both axes.
    const double x4[] = {0, -19500, 19500, -19500, 19500};
    const double y4[] = {0, -19500, -19500, 19500, 19500};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(s.pm.X[i], x4[i]) << i;
        EXPECT_EQ(s.pm.Y[i], y4[i]) << i;
    }
}

TEST_F(ArrayFixture, SquarePmsKeepTheFullRowPitchAndHalvesRoundToEven) {
    // "64 PMTs": pitch 6125, so the outermost centres are +-3.5 * 6125 = +-21437.5 -> 21438 (even).
    choose(kArrangement64);
    EXPECT_EQ(s.pm.X[1], -21438.0);
    EXPECT_EQ(s.pm.X[8], 21438.0);
    EXPECT_EQ(s.pm.Y[1], -21438.0);
    EXPECT_EQ(s.pm.X[4], -3062.0);  // -0.5 * 6125 = -3062.5 -> -3062
    EXPECT_EQ(s.pm.X[5], 3062.0);
    // Hexagonal packing of square PMs: rows keep the full pitch, even rows still shift.
    PmArray pm;
    generateRegularArray(pm, 2, 2, false, 10000, 1);
    // Row 1 has 2 PMs and row 2 has 3, so PM 3 starts row 2 one pitch left of the centre. With the
    // factor 0.866 the rows would be at +-4330 instead of +-5000.
    EXPECT_EQ(pm.Count, 5);
    EXPECT_EQ(pm.Y[1], -5000.0);
    EXPECT_EQ(pm.Y[3], 5000.0);
    EXPECT_EQ(pm.X[3], -10000.0);
}

TEST(RegularArray, CountsOfSquareAndHexagonalPacking) {
    // Hexagonal packing gives every second row one PM more: 5 * 10 + 5 * 11 = 105, and 7 + 8 + 7 +
    // 8 + 7 = 37. The flag true asks for square packing.
    EXPECT_EQ(regularArrayCount(10, 10, false), 105);
    EXPECT_EQ(regularArrayCount(10, 10, true), 100);
    EXPECT_EQ(regularArrayCount(7, 5, false), 37);
    PmArray pm;
    generateRegularArray(pm, 10, 10, false, 20000, 0);
    EXPECT_EQ(pm.Count, 105);
    // A damaged setting never writes beyond the table.
    generateRegularArray(pm, 50, 50, false, 20000, 0);
    // 50 x 50 would need 25 * 50 + 25 * 51 = 2525 PMs. The request is refused as a whole and the
    // previous array stays; it is not cut off at the end of the table.
    EXPECT_EQ(pm.Count, 105);
}

TEST_F(ArrayFixture, FromTableKeepsTheTableCentres) {
    choose(kArrangement4);
    // Neither this centre nor the count of 3 can result from the 2 x 2 settings, so both show
    // whether the table was generated again.
    s.pm.X[1] = 123.0;
    s.pm.Count = 3;
    choose(kArrangementFromTable);
    EXPECT_TRUE(s.pm.FromTable);
    EXPECT_EQ(s.pm.Count, 3);
    EXPECT_EQ(s.pm.X[1], 123.0);
    // Back to a user array: centres follow the settings again.
    s.settings.det.coPMTarrangement = kArrangementNbyM;
    ApplyArrangement(s);
    EXPECT_FALSE(s.pm.FromTable);
    // The 4 PMs come from the columns and rows that kArrangement4 left in the settings, not from
    // the table's 3.
    EXPECT_EQ(s.pm.Count, 4);
}

TEST_F(ArrayFixture, PredefinedLayoutForgetsAreaResponsesAndSipms) {
    // Everything the layout has to clear is set beforehand. An AreaFile entry of 0 is not yet
    // cleared; the reset value is -1.
    s.settings.det.cbxPMsi = 1;
    s.settings.det.cbLoadArea = true;
    s.settings.sim.cbApplyArea = true;
    s.settings.sim.cbApplyAngular = true;
    s.pm.AreaFile[2] = 0;
    s.flags.SingleResultShown = true;
    choose(kArrangement9);
    EXPECT_EQ(s.settings.det.cbxPMsi, 0);
    EXPECT_FALSE(s.settings.det.cbLoadArea);
    EXPECT_FALSE(s.settings.sim.cbApplyArea);
    EXPECT_FALSE(s.settings.sim.cbApplyAngular);
    EXPECT_EQ(s.pm.AreaFile[2], -1);
    EXPECT_FALSE(s.flags.SingleResultShown);
    EXPECT_EQ(s.settings.det.iPMTd, 25000);
    EXPECT_EQ(s.settings.det.ePixelSize, "416.67");
    EXPECT_EQ(s.settings.det.PmHalfSize(), 12500.0);
}

}  // namespace
}  // namespace zarp
