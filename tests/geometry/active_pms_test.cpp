// Main PM, active rings in both forms, the photon-region limit, and the array setting rules.

#include "geometry/active_pms.h"

#include <gtest/gtest.h>

#include "geometry/pm_layout.h"
#include "session/array_settings.h"
#include "support/test_host.h"

namespace zarp {
namespace {

struct RingsFixture : ::testing::Test {
    TestHost host;
    RunState s{host};
    void useArray(int columns, int rows, int cellType, int rings) {
        auto& d = s.settings.det;
        d.coPMTarrangement = kArrangementNbyM;
        d.iNhor = columns;
        d.iNvert = rows;
        d.lbCellType = cellType;
        d.iOFFPMT = 10000;
        d.iPMTd = 9000;
        d.lbActiveMode = 0;
        d.iNumRings = rings;
        BuildArray(s.pm, s.settings.det);
    }
    int activeCount() const {
        int n = 0;
        for (int i = 1; i <= s.pm.Count; ++i) n += s.pm.Active[i];
        return n;
    }
};

TEST_F(RingsFixture, AtEqualDistanceTheHigherNumberIsTheMainPm) {
    useArray(2, 2, 0, 1);  // PMs at (+-5000, +-5000)
    s.settings.sim.iSH = 0;
    s.settings.sim.iSV = -5000;  // between PMs 1 and 2
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    EXPECT_EQ(s.pm.MainPm, 2);
    s.settings.sim.iSV = 0;  // all four at the same distance
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    EXPECT_EQ(s.pm.MainPm, 4);
    EXPECT_EQ(s.pm.MainPmX, 5000.0);
    SelectActiveForEvent(s.pm, s.settings.det, -1.0, 0.0);
    EXPECT_EQ(s.pm.MainPm, 3);
    // A disabled PM can still be the main PM; it is never active.
    s.pm.Disabled[3] = true;
    SelectActiveForEvent(s.pm, s.settings.det, -1.0, 0.0);
    EXPECT_EQ(s.pm.MainPm, 3);
    EXPECT_FALSE(s.pm.Active[3]);
}

TEST_F(RingsFixture, SquareRingsAreWiderAtRedrawThanPerEvent) {
    // 7 x 5 square array, pitch 10 mm, main PM 18 at the centre.
    useArray(7, 5, 0, 1);
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    EXPECT_EQ(s.pm.MainPm, 18);
    EXPECT_EQ(activeCount(), 9);  // 3 x 3 block, |d| <= 12 mm
    // One ring: per event |d| <= 10 mm still holds the neighbours exactly at one pitch.
    SelectActiveForEvent(s.pm, s.settings.det, 0.0, 0.0);
    EXPECT_EQ(activeCount(), 9);
    // Pitch 10 mm, ring reach 1.2 x 10 mm at redraw: a PM moved to 11 mm is still in; per event not.
    s.pm.X[19] = 11000.0;
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH,
                 s.settings.sim.iSV);  // rebuilds nothing: SelectActive reads the table as it is
    EXPECT_TRUE(s.pm.Active[19]);
    SelectActiveForEvent(s.pm, s.settings.det, 0.0, 0.0);
    EXPECT_FALSE(s.pm.Active[19]);
}

TEST_F(RingsFixture, HexagonalRingsUseTheRadius) {
    // 7 x 5 hexagonal array; the centre row is row 3 (odd), PM 19 of 7 + 8 + ... at (0, 0).
    useArray(7, 5, 1, 1);
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    ASSERT_EQ(s.pm.X[s.pm.MainPm], 0.0);
    ASSERT_EQ(s.pm.Y[s.pm.MainPm], 0.0);
    EXPECT_EQ(activeCount(), 7);  // the main PM and its six neighbours at one pitch
    SelectActiveForEvent(s.pm, s.settings.det, 0.0, 0.0);
    EXPECT_EQ(activeCount(), 7);  // neighbours at exactly p R are included (<=)
    s.settings.det.iNumRings = 2;
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    // Two rings at redraw: radius^2 < 1.5 (2p)^2, i.e. |d| < 24.5 mm: 1 + 6 + 12 PMs
    EXPECT_EQ(activeCount(), 19);
}

TEST_F(RingsFixture, AllPmsModeActivatesEveryEnabledPm) {
    useArray(3, 3, 0, 1);
    s.settings.det.lbActiveMode = 1;
    s.pm.Disabled[5] = true;
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    EXPECT_EQ(activeCount(), 8);
    EXPECT_FALSE(s.pm.Active[5]);
}

// The choice read without changing the table (work on many positions from several threads) is
// SelectActive's, for both packings, in both modes and with a disabled PM.
TEST_F(RingsFixture, ActiveAtMainIsTheChoiceOfSelectActive) {
    for (int cellType : {0, 1})
        for (int mode : {0, 1}) {
            useArray(6, 5, cellType, 1);
            s.settings.det.lbActiveMode = mode;
            s.pm.Disabled[8] = true;
            for (const auto& [x, y] : {std::pair{0.0, 0.0}, {14000.0, -3000.0}, {-26000.0, 21000.0}}) {
                SelectActive(s.pm, s.settings.det, x, y);
                for (int k = 1; k <= s.pm.Count; ++k)
                    EXPECT_EQ(activeAtMain(s.pm, s.settings.det, k, s.pm.MainPmX, s.pm.MainPmY),
                              s.pm.Active[k])
                        << cellType << " " << mode << " " << x << " PM " << k;
            }
        }
}

TEST_F(RingsFixture, PhotonRegionReachesHalfAPmBeyondTheRings) {
    useArray(7, 5, 0, 1);
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    s.settings.det.iPMTd = 9000;
    EXPECT_TRUE(inPhotonRegion(s.pm, s.settings.det, 14500.0, -14500.0));  // 1 x 10000 + 4500
    EXPECT_FALSE(inPhotonRegion(s.pm, s.settings.det, 14501.0, 0.0));
    s.settings.det.lbCellType = 1;
    EXPECT_FALSE(inPhotonRegion(s.pm, s.settings.det, 14500.0, -14500.0));  // radius 14500
    EXPECT_TRUE(inPhotonRegion(s.pm, s.settings.det, 0.0, 14500.0));
    s.settings.det.lbActiveMode = 1;
    EXPECT_TRUE(inPhotonRegion(s.pm, s.settings.det, 1e9, 1e9));
}

struct CouplingCase {
    int shape, cellType;
    int32_t size, pitch;  // committed values
    bool sizeCommitted;   // else the pitch was committed
    int32_t expSize, expPitch;
};

TEST_F(RingsFixture, SizeAndPitchCouplingKeepsPmsApart) {
    const CouplingCase cases[] = {
        {0, 0, 40000, 39000, true, 40000, 40000},   // round: pitch widened to the size
        {0, 0, 36000, 30000, false, 30000, 30000},  // round: size shrunk to the pitch
        {1, 1, 36000, 39000, true, 36000, 39000},   // square, fits: nothing changes
        {2, 1, 50000, 40000, true, 50000, 43300},   // hexagon packed hexagonally: 0.866 d
        {2, 1, 50000, 40000, false, 46189, 40000},  // round(40000 * 1.1547...)
        {2, 1, 50000, 43300, false, 50000, 43300},  // exactly touching flats: no change
        {2, 0, 50000, 40000, true, 50000, 50000},   // hexagon in square packing: like round
        {2, 0, 50000, 40000, false, 40000, 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.shape << " " << c.cellType << " " << c.size << " " << c.pitch);
        auto& d = s.settings.det;
        d.coPMTarrangement = kArrangementNbyM;
        d.cbPMTshape = c.shape;
        d.lbCellType = c.cellType;
        d.iPMTd = c.size;
        d.iOFFPMT = c.pitch;
        onArraySettingChanged(s, c.sizeCommitted ? "iPMTd" : "iOFFPMT", true);
        EXPECT_EQ(d.iPMTd, c.expSize);
        EXPECT_EQ(d.iOFFPMT, c.expPitch);
        EXPECT_EQ(s.settings.det.iPMTd, c.expSize);
        EXPECT_EQ(s.settings.det.PmHalfSize(), c.expSize / 2.0);
    }
}

TEST_F(RingsFixture, HexagonsOfSevenPmsCoupleHexagonallyOutsideSimulation) {
    auto& d = s.settings.det;
    d.coPMTarrangement = kArrangement7;
    d.cbPMTshape = 2;
    d.lbCellType = 0;
    d.iPMTd = 50000;
    d.iOFFPMT = 40000;
    s.flags.SimulationMode = false;
    onArraySettingChanged(s, "iPMTd", true);
    EXPECT_EQ(d.iOFFPMT, 43300);
    d.iOFFPMT = 40000;
    s.flags.SimulationMode = true;
    onArraySettingChanged(s, "iPMTd", true);
    EXPECT_EQ(d.iOFFPMT, 50000);
}

TEST_F(RingsFixture, ChangingTheArrayShapeResetsEveryPm) {
    s.settings.det.coPMTarrangement = kArrangement19;
    ApplyArrangement(s);
    s.pm.Gain[3] = 2.5;
    s.pm.AreaFile[4] = 1;
    s.settings.det.cbLoadArea = true;
    s.settings.det.iNhor = 6;
    onArraySettingChanged(s, "iNhor", true);
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangementNbyM);
    EXPECT_EQ(s.pm.DisabledCount, 0);
    EXPECT_FALSE(s.pm.Disabled[1]);
    EXPECT_EQ(s.pm.Gain[3], 1.0);
    EXPECT_EQ(s.pm.AreaFile[4], -1);
    EXPECT_FALSE(s.settings.det.cbLoadArea);
    EXPECT_EQ(s.pm.Count, 6 * 5 + 2);

    // Packing keeps the arrangement entry; an unchanged value resets nothing.
    s.settings.det.coPMTarrangement = kArrangement37;
    ApplyArrangement(s);
    s.pm.Gain[3] = 2.5;
    onArraySettingChanged(s, "lbCellType", false);
    EXPECT_EQ(s.pm.Gain[3], 2.5);
    EXPECT_EQ(s.pm.DisabledCount, 8);
    s.settings.det.lbCellType = 0;
    onArraySettingChanged(s, "lbCellType", true);
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangement37);
    EXPECT_EQ(s.pm.Gain[3], 1.0);
    EXPECT_EQ(s.pm.Count, 42);

    // While a parameter file is read the PMs keep what the file gives them.
    s.flags.LoadingParameters = true;
    s.pm.Gain[3] = 2.5;
    s.settings.det.iNvert = 4;
    onArraySettingChanged(s, "iNvert", true);
    EXPECT_EQ(s.pm.Gain[3], 2.5);
    EXPECT_EQ(s.pm.Count, 24);
}

TEST_F(RingsFixture, SipmsSwitchAPredefinedLayoutToAUserArray) {
    s.settings.det.coPMTarrangement = kArrangement64;
    ApplyArrangement(s);
    s.settings.det.cbxPMsi = 1;
    onArraySettingChanged(s, "cbxPMsi", true);
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangementNbyM);
    EXPECT_EQ(s.pm.Count, 64);  // the array itself is kept
    s.settings.det.coPMTarrangement = kArrangementFromTable;
    s.pm.FromTable = true;
    onArraySettingChanged(s, "cbxPMsi", true);
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangementFromTable);
}

TEST_F(RingsFixture, NoRecomputationWhileTheLayoutIsNotGenerated) {
    s.settings.det.coPMTarrangement = kArrangement4;
    ApplyArrangement(s);
    s.flags.GeneratedLayout = false;
    s.pm.X[1] = 777.0;
    s.settings.det.iNumRings = 2;
    onArraySettingChanged(s, "iNumRings", true);
    EXPECT_EQ(s.pm.X[1], 777.0);
    EXPECT_EQ(s.settings.det.iNumRings, 2);
}

}  // namespace
}  // namespace zarp
