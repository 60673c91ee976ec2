#include "geometry/gas_cell.h"

#include <gtest/gtest.h>

namespace zarp {
namespace {

// What each distance becomes from the default cell (PM plane 16000, window 5000 at 10000, grid at
// 10000), with and without the cross-checks of a normal commit.
TEST(GasCellPlanes, OrderedDistancesOnATableOfEdits) {
    enum Field { Pm, Window, MStoWind, Grid };
    struct Case {
        Field field;
        int32_t typed;
        bool cross;
        int32_t stored;
    };
    const Case cases[] = {
        {Pm, 12000, true, 15000},        // raised to the window's outer face
        {Pm, 15000, true, 15000},        // the PMs on the window
        {Pm, 12000, false, 12000},       // a parameter file sets it as read
        {Window, 8000, true, 6000},      // what the PM plane leaves behind the window
        {Window, 500, true, 1000},       // the thinnest window
        {Window, 8000, false, 8000},     //
        {Window, 500, false, 1000},      // the floor holds while loading too
        {MStoWind, 50000, true, 11000},  // the window stays in front of the PMs
        {MStoWind, 200, true, 1000},     //
        {MStoWind, 50000, false, 50000}, {Grid, 12000, true, 10000},  // never beyond the window
        {Grid, 500, true, 1000},                                      //
        {Grid, 12000, false, 12000},
    };
    for (const Case& c : cases) {
        DetectorSettings d;
        int32_t got = 0;
        switch (c.field) {
            case Pm:
                got = orderedPmPlane(d, c.typed, c.cross);
                break;
            case Window:
                got = orderedWindowThickness(d, c.typed, c.cross);
                break;
            case MStoWind:
                got = orderedMStoWind(d, c.typed, c.cross);
                break;
            case Grid:
                got = orderedMSGCtoGrid(d, c.typed, c.cross);
                break;
        }
        EXPECT_EQ(got, c.stored) << "field " << c.field << " typed " << c.typed << " cross " << c.cross;
    }
}

TEST(GasCellPlanes, WindowThatFillsTheCellKeepsItsFloor) {
    DetectorSettings d;
    d.iPMTtoMS = 10500;  // leaves 500 behind a window at 10000
    EXPECT_EQ(orderedWindowThickness(d, 5000, true), 1000);
    d.iWindowThickness = 9800;
    EXPECT_EQ(orderedMStoWind(d, 10000, true), 1000);
}

TEST(GasCellPlanes, KeepPlanesOrderedMovesThePmPlaneAndTheGridAndForcesTheGap) {
    DetectorSettings d;
    d.iPMTtoMS = 15000;
    d.cbGap = false;  // optical contact, allowed with no gas layer
    EXPECT_FALSE(keepPlanesOrdered(d));
    EXPECT_FALSE(d.cbGap);
    EXPECT_EQ(gasLayer(d), 0);

    d.iMStoWind = 12000;  // the window moved out: the PMs and the gap follow
    d.iMSGCtoGrid = 13000;
    EXPECT_TRUE(keepPlanesOrdered(d));
    EXPECT_EQ(d.iPMTtoMS, 17000);
    EXPECT_EQ(d.iMSGCtoGrid, 12000);
    EXPECT_FALSE(d.cbGap);  // still no gas layer

    d.iPMTtoMS = 18000;
    EXPECT_FALSE(keepPlanesOrdered(d));
    EXPECT_TRUE(d.cbGap);
    EXPECT_FALSE(gapEditable(d));
    EXPECT_EQ(gasLayer(d), 1000);
}

TEST(GasCellPlanes, DriftGapIsTheGridWithTheGridElseTheWindow) {
    DetectorSettings d;
    d.iMSGCtoGrid = 4000;
    EXPECT_EQ(d.DriftGap(), 10000);
    d.cbDriftGrid = true;
    EXPECT_EQ(d.DriftGap(), 4000);
    const CellPlanes p = cellPlanes(d);
    EXPECT_EQ(p.grid, 4000);
    EXPECT_EQ(p.windowInner, 10000);
    EXPECT_EQ(p.windowOuter, 15000);
    EXPECT_EQ(p.pmPlane, 16000);
}

TEST(GasCellSchematic, DefaultCellToScale) {
    DetectorSettings d;
    const CellSchematic c = cellSchematic(d);
    EXPECT_EQ(c.windowLeft, 155);  // 30 + 200 x 10000 / 16000
    EXPECT_EQ(c.windowWidth, 62);  // 62.5 rounds to even
    EXPECT_FALSE(c.grid);
    EXPECT_FALSE(c.anodes);
    EXPECT_EQ(c.burstX, 33);
    EXPECT_EQ(c.burstY, 143);
    EXPECT_EQ(schematicX(d, 0), CellSchematic::kMsgcX);
    EXPECT_EQ(schematicX(d, d.iPMTtoMS), CellSchematic::kPmX);
}

TEST(GasCellSchematic, GridAnodesAndHalvesToEven) {
    DetectorSettings d;
    d.iPMTtoMS = 40000;
    d.iMStoWind = 10100;         // 50.5 px: to even, 50
    d.iWindowThickness = 10300;  // 51.5 px: to even, 52
    d.cbDriftGrid = true;
    d.iMSGCtoGrid = 3000;  // 15 px
    d.cbAnodes = true;
    const CellSchematic c = cellSchematic(d);
    EXPECT_EQ(c.windowLeft, 80);
    EXPECT_EQ(c.windowWidth, 52);
    EXPECT_TRUE(c.grid);
    EXPECT_EQ(c.gridX, 45);
    EXPECT_TRUE(c.anodes);
    EXPECT_EQ(c.burstX, 35);
    EXPECT_EQ(c.burstY, 134);
}

TEST(GasCellSchematic, UnsetPmPlaneDrawsEverythingAtTheMsgc) {
    DetectorSettings d;
    d.iPMTtoMS = 0;
    const CellSchematic c = cellSchematic(d);
    EXPECT_EQ(c.windowLeft, CellSchematic::kMsgcX);
    EXPECT_EQ(c.windowWidth, 0);
}

}  // namespace
}  // namespace zarp
