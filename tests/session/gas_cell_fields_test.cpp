// The gas cell's settings on the main window: the plane rules over a sequence of commits, the gap
// box, the grid and anode switches, and what the gas fields recompute.

#include <gtest/gtest.h>

#include "geometry/gas_cell.h"
#include "physics/tracks.h"
#include "session/main_fields.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// The reference d is declared last because it points into s, which in turn is constructed with the
// host.
class GasCell : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    DetectorSettings& d = s.settings.det;
};

// Each step commits one field; the planes afterwards, whether the commit had to correct them and
// whether the gap box may be changed.
TEST_F(GasCell, PlanesStayInOrderOverATableOfEdits) {
    // The four numbers are the planes after the step. The flag gapFree is true where the PMs touch
    // the window and no gas layer is left between them.
    struct Step {
        const char* field;
        const char* typed;
        int32_t pm, window, toWindow, grid;
        bool corrected;
        bool gapFree;
    };
    // The rows depend on their order, since a step starts from the planes the previous one left.
    // The gas layer is the PM distance less the window and its distance: 20000 - 5000 - 10000 =
    // 5000 in the second row, and 0 in the third, where the window is cut to 10000. A value raised
    // to its own minimum, such as 500 to 1000, does not count as a correction; yielding to another
    // plane does.
    const Step steps[] = {
        {"iPMTtoMS", "12000", 15000, 5000, 10000, 10000, true, true},  // up to the window, silently
        {"iPMTtoMS", "20000", 20000, 5000, 10000, 10000, false, false},
        {"iWindowThickness", "12000", 20000, 10000, 10000, 10000, true, true},  // what the PMs leave
        {"iWindowThickness", "500", 20000, 1000, 10000, 10000, false, false},   // raised to the floor
        {"iMStoWind", "30000", 20000, 1000, 19000, 10000, true, true},
        {"iMSGCtoGrid", "25000", 20000, 1000, 19000, 19000, true, true},  // not beyond the window
        {"iMStoWind", "4000", 20000, 1000, 4000, 4000, true, false},      // the grid comes along
        {"iMSGCtoGrid", "100", 20000, 1000, 4000, 1000, false, false},    // the shortest gap
        {"iMStoWind", "500", 20000, 1000, 1000, 1000, false, false},
        {"iPMTtoMS", "-7", 2000, 1000, 1000, 1000, true, true},
    };
    for (const Step& st : steps) {
        // Cleared before the commit, so that the flag speaks for this step alone.
        s.flags.GeometryCorrected = false;
        const CommitOutcome o = commitMainWindowField(s, st.field, st.typed);
        const std::string at = std::string(st.field) + " <- " + st.typed;
        EXPECT_TRUE(o.accepted) << at;
        // A corrected plane is no error: the commit is accepted and says nothing, and just the
        // flag tells of the correction.
        EXPECT_EQ(o.message, "") << at;
        EXPECT_EQ(d.iPMTtoMS, st.pm) << at;
        EXPECT_EQ(d.iWindowThickness, st.window) << at;
        EXPECT_EQ(d.iMStoWind, st.toWindow) << at;
        EXPECT_EQ(d.iMSGCtoGrid, st.grid) << at;
        EXPECT_EQ(s.flags.GeometryCorrected, st.corrected) << at;
        EXPECT_EQ(controlEnabled(s, "cbGap"), st.gapFree) << at;
        // The rule behind the table: whatever is typed, the window and the PMs do not overlap.
        EXPECT_GE(gasLayer(d), 0) << at;
        EXPECT_TRUE(o.changes.has(Change::Schematic)) << at;
    }
}

// A layer of gas between window and PMs means there is a gap, so the box is on, locked, and a
// request to clear it is ignored.
TEST_F(GasCell, DefaultsHaveAGasLayerAndAForcedGap) {
    EXPECT_EQ(gasLayer(d), 1000);
    EXPECT_TRUE(d.cbGap);
    EXPECT_FALSE(controlEnabled(s, "cbGap"));
    setMainWindowChoice(s, "cbGap", 0);
    EXPECT_TRUE(d.cbGap);
}

TEST_F(GasCell, OpticalContactIsUndoneWhenTheGasLayerReturns) {
    // The window of 5000 at a distance of 10000 ends at 15000. Placing the PMs there closes the
    // gas layer, which frees the gap box.
    commitMainWindowField(s, "iPMTtoMS", "15000");
    setMainWindowChoice(s, "cbGap", 0);
    ASSERT_FALSE(d.cbGap);
    // The PMs move 500 away from the window, and the gap switches itself on again.
    commitMainWindowField(s, "iPMTtoMS", "15500");
    EXPECT_TRUE(d.cbGap);
}

// The limit holds for the stored distance as well as for the drawing: 12000 is cut to 10000, the
// distance of the window, and the grid lands on the window's left edge.
TEST_F(GasCell, GridBeyondTheWindowIsDrawnOnTheWindow) {
    setMainWindowChoice(s, "cbDriftGrid", 1);
    EXPECT_TRUE(controlEnabled(s, "iMSGCtoGrid"));
    commitMainWindowField(s, "iMSGCtoGrid", "12000");
    EXPECT_EQ(d.iMSGCtoGrid, 10000);
    const CellSchematic c = cellSchematic(d);
    EXPECT_TRUE(c.grid);
    EXPECT_EQ(c.gridX, c.windowLeft);
}

TEST_F(GasCell, GridSwitchDecidesTheDriftGap) {
    // The distance is stored while the grid is off but has no effect yet: the drift gap still
    // reaches to the window, 10000 away.
    commitMainWindowField(s, "iMSGCtoGrid", "4000");
    EXPECT_EQ(d.DriftGap(), 10000);
    const CommitOutcome on = setMainWindowChoice(s, "cbDriftGrid", 1);
    EXPECT_EQ(d.DriftGap(), 4000);
    EXPECT_TRUE(on.changes.has(Change::Schematic));
    // Switching the grid changes the drift gap from 10000 to 4000, and the captured share depends
    // on that gap.
    EXPECT_TRUE(on.changes.has(Change::Capture));
    commitMainWindowField(s, "iMStoWind", "3000");  // below the grid: the grid follows
    EXPECT_EQ(d.DriftGap(), 3000);
    const CommitOutcome off = setMainWindowChoice(s, "cbDriftGrid", 0);
    // Without the grid the window bounds the drift gap again.
    EXPECT_EQ(d.DriftGap(), d.iMStoWind);
    EXPECT_FALSE(controlEnabled(s, "iMSGCtoGrid"));
    EXPECT_FALSE(cellSchematic(d).grid);
    EXPECT_TRUE(off.changes.has(Change::Schematic));
}

TEST_F(GasCell, AnodeSwitchShowsTheStripsAndEnablesTheirFields) {
    // Forced off first, so that the true value below must come from the anode switch.
    s.detView.cbShowAnodes = false;
    for (const char* c : {"cbShowAnodes", "lbAnodesOrientation", "iAnodePitch", "iAnodeOffset"})
        EXPECT_FALSE(controlEnabled(s, c)) << c;
    // Turning the anodes on also shows their strips, which touches both the cell drawing and the
    // detector view.
    const CommitOutcome o = setMainWindowChoice(s, "cbAnodes", 1);
    EXPECT_TRUE(s.detView.cbShowAnodes);
    EXPECT_TRUE(o.changes.has(Change::Schematic));
    EXPECT_TRUE(o.changes.has(Change::DetectorView));
    for (const char* c : {"cbShowAnodes", "lbAnodesOrientation", "iAnodePitch", "iAnodeOffset"})
        EXPECT_TRUE(controlEnabled(s, c)) << c;
    EXPECT_TRUE(cellSchematic(d).anodes);
    // The strips can be hidden while the anodes stay on; the display switch is a setting of its
    // own.
    setMainWindowChoice(s, "cbShowAnodes", 0);
    EXPECT_FALSE(s.detView.cbShowAnodes);
    // Choice 1 of the orientation list means strips that are not vertical.
    setMainWindowChoice(s, "lbAnodesOrientation", 1);
    EXPECT_FALSE(anodesVertical(d));
    setMainWindowChoice(s, "cbAnodes", 0);
    EXPECT_FALSE(s.detView.cbShowAnodes);
}

TEST_F(GasCell, DistanceChangesMakeTheLrfStale) {
    for (const char* f : {"iPMTtoMS", "iWindowThickness", "iMStoWind", "iMSGCtoGrid"}) {
        // The PMs cannot go to 3000 while the window and its distance still take 15000, so they
        // stop there. The three commits after that bring the window, its distance and the grid to
        // 3000.
        commitMainWindowField(s, f, "3000");  // first bring every plane near the MSGC
    }
    struct Case {
        const char* field;
        const char* typed;
    };
    // The PMs move out first, so the values that follow fit without correction: 4000 + 9000 stays
    // below 30000, and the grid at 2000 lies before the window. Each row is then a real change of
    // its distance.
    for (const Case& c : {Case{"iPMTtoMS", "30000"}, Case{"iWindowThickness", "4000"},
                          Case{"iMStoWind", "9000"}, Case{"iMSGCtoGrid", "2000"}}) {
        // Set again for each field because the commit before has cleared it. The grid distance
        // clears it too, although the grid is switched off.
        s.flags.LrfReady = true;
        commitMainWindowField(s, c.field, c.typed);
        EXPECT_FALSE(s.flags.LrfReady) << c.field;
    }
}

TEST_F(GasCell, GasFieldsRecomputeCaptureDensityAndReducedField) {
    // An empty return means the table was read. It is loaded before the commits because the
    // capture values are worked out from it.
    ASSERT_EQ(LoadCaptureTable(ZARP_SOURCE_DIR, s.physics.capture), "");
    // This commit makes the capture values follow the loaded table, so the starting values are
    // read after it and not before.
    commitMainWindowField(s, "iMStoWind", "10000");
    const double path = s.physics.captureValues.meanFreePath;
    const double density = s.physics.GasDensity;
    const double eOverN = s.physics.EoverN;
    ASSERT_GT(path, 0.0);
    ASSERT_GT(density, 0.0);

    // The temperature reaches both the neutron capture and the light yield, hence the two changes.
    const CommitOutcome o = commitMainWindowField(s, "eGasTemperature", "100");
    EXPECT_TRUE(o.changes.has(Change::Capture));
    EXPECT_TRUE(o.changes.has(Change::Yield));
    // A warmer gas is thinner: a longer free path, a lower density and a higher E/N.
    EXPECT_GT(s.physics.captureValues.meanFreePath, path);
    EXPECT_LT(s.physics.GasDensity, density);
    EXPECT_GT(s.physics.EoverN, eOverN);

    const double warm = s.physics.captureValues.meanFreePath;
    // More He-3 shortens the free path. It also alters the gas density, so the reference for E/N
    // is taken again after this commit.
    commitMainWindowField(s, "eHe3pressure", "2");
    EXPECT_LT(s.physics.captureValues.meanFreePath, warm);
    const double dense = s.physics.EoverN;
    commitMainWindowField(s, "eDriftField", "4000");
    // The density stays as it was and the field doubles from its default 2000 to 4000, so E/N
    // doubles too.
    EXPECT_DOUBLE_EQ(s.physics.EoverN, 2 * dense);
    // A shorter drift gap captures fewer neutrons.
    const double fraction = s.physics.captureValues.fraction;
    commitMainWindowField(s, "iMStoWind", "5000");
    // With the grid off the drift gap is the distance to the window, here halved from 10000 to
    // 5000.
    EXPECT_LT(s.physics.captureValues.fraction, fraction);
}

TEST_F(GasCell, GasRules) {
    struct Case {
        const char* field;
        const char* typed;
        const char* shown;
        const char* message;
    };
    // A refused value is replaced by a usable one together with a message, unlike the silent
    // corrections of the planes. For the drift field, zero and unreadable text have separate
    // messages but both end at 2000; a pitch of 50 is raised to the minimum of 100.
    const Case cases[] = {
        {"iCF4P", "0.5", "1", "CF4 pressure should be 1 bar or more!"},
        {"eHe3pressure", "0", "1", "He-3 pressure cannot be zero!"},
        {"eDriftField", "0", "2000", "Drift field cannot be zero!"},
        {"eDriftField", "v", "2000", "Drift field: invalid input!"},
        {"iAnodePitch", "50", "100", "Too small MSGC pitch. Setting to minimum value of 100 um!"},
    };
    for (const Case& c : cases) {
        const CommitOutcome o = commitMainWindowField(s, c.field, c.typed);
        EXPECT_EQ(o.text, c.shown) << c.field;
        EXPECT_EQ(o.message, c.message) << c.field;
    }
}

}  // namespace
}  // namespace zarp
