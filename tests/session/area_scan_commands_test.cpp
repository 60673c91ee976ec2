// "SIMULATE over area" and "Evaluate reconstruction" on the 64-PMT array: the same maps for any
// number of threads, the grid-node distortion's border, the messages that end a scan before it
// starts, and the correction field saved, loaded and applied.

#include "session/area_scan_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "geometry/pm_layout.h"
#include "session/array_settings.h"
#include "session/detector_view_commands.h"
#include "session/main_fields.h"
#include "session/run_feedback.h"
#include "simulation/area_scan_files.h"
#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::SimWorld;

// 64 PMTs, a fifth of the default light, a 3 x 3 grid of 3 mm around the centre.
void configure64(RunState& s) {
    s.settings.det.coPMTarrangement = kArrangement64;
    ApplyArrangement(s);
    updateArrayForRedraw(s);
    auto& sim = s.settings.sim;
    sim.iNE = 50000;
    sim.cbApplySmearingMain = true;
    sim.iNN = 16;
    sim.iXfrom = sim.iYfrom = -3000;
    sim.iXto = sim.iYto = 3000;
    sim.iAreaStep = 3000;
    s.scan.areaSelected = true;
    s.settings.alg.iAreaStep = 2000;  // a coarse photocathode grid keeps the LRF generations short
}

void expectSameMaps(const AreaMaps& a, const AreaMaps& b, const char* what) {
    EXPECT_EQ(a.recX, b.recX) << what;
    EXPECT_EQ(a.recY, b.recY) << what;
    EXPECT_EQ(a.resX, b.resX) << what;
    EXPECT_EQ(a.resY, b.resY) << what;
    EXPECT_EQ(a.coefX, b.coefX) << what;
    EXPECT_EQ(a.coefY, b.coefY) << what;
    EXPECT_EQ(a.mainPm, b.mainPm) << what;
}

struct ScanCase {
    const char* name;
    int method;
    bool steps;  // distortion from additional steps
};

AreaMaps scanWith(const ScanCase& c, int threads) {
    SimWorld w;
    configure64(w.s);
    auto& sim = w.s.settings.sim;
    sim.cbParallelStreams = true;
    sim.iNumThreads = threads;
    sim.coAlgorithmSelector = c.method;
    if (c.steps) {
        sim.cbApplyDistortionCorrection = true;
        w.s.settings.dc.lbAreaDist = 1;
        w.s.settings.dc.seCrossEvents = 8;
        w.s.settings.dc.seAreaCross = 500;
    }
    EXPECT_TRUE(SimulateAreaCommand(w.s)) << c.name << " " << w.host.lastMessage();
    EXPECT_TRUE(w.s.scan.haveMaps);
    EXPECT_FALSE(w.s.flags.RunInProgress);
    return w.s.scan.maps;
}

TEST(AreaScan, SameMapsForAnyNumberOfThreads) {
    for (const ScanCase& c :
         {ScanCase{"CoG with steps", kCenterOfGravity, true}, ScanCase{"ML", kMaximumLikelihood, false}}) {
        const AreaMaps one = scanWith(c, 1);
        const AreaMaps seven = scanWith(c, 7);
        ASSERT_EQ(one.grid.nodes(), 9) << c.name;
        expectSameMaps(one, seven, c.name);
        // The nodes are not one run: each has a mean near itself and a spread of its own.
        for (int k = 0; k < 9; ++k) {
            const int a = k % 3, b = k / 3;
            EXPECT_NEAR(one.recX[k], one.grid.nodeX(a), 1500) << c.name << " node " << k;
            EXPECT_NEAR(one.recY[k], one.grid.nodeY(b), 1500) << c.name << " node " << k;
            EXPECT_GT(one.resX[k], 0) << c.name << " node " << k;
        }
        EXPECT_NE(one.resX[0], one.resX[1]) << c.name;
        if (c.steps) {
            EXPECT_NE(one.coefX[4], 1.0);
        }
    }
}

// With the distortion from the grid nodes the scan runs over one node more on every side, and the
// resolution holds the inner nodes only.
TEST(AreaScan, GridNodeDistortionScansTheBorder) {
    SimWorld w;
    configure64(w.s);
    w.s.settings.sim.cbApplyDistortionCorrection = true;
    w.s.settings.dc.lbAreaDist = 0;
    w.s.settings.sim.iNN = 4;
    ASSERT_TRUE(SimulateAreaCommand(w.s)) << w.host.lastMessage();
    const AreaMaps& m = w.s.scan.maps;
    ASSERT_EQ(m.grid.nx(), 5);
    ASSERT_EQ(m.grid.i0, -2);
    EXPECT_TRUE(m.innerResolution);
    EXPECT_EQ(m.resX[m.at(0, 2)], 0);
    EXPECT_GT(m.resX[m.at(2, 2)], 0);
    const std::string text = resolutionMapText(w.s, false, w.host.now());
    EXPECT_NE(text.find("> X from - to (in um): -3000 3000\r\n"), std::string::npos);
    size_t rows = 0;
    for (size_t p = text.find("...\r\n", text.find("(X1,Y2)")) + 5; p < text.size();
         p = text.find("\r\n", p) + 2)
        ++rows;
    EXPECT_EQ(rows, 3u);
}

TEST(AreaScan, MessagesBeforeAnyNodeIsSimulated) {
    struct Case {
        const char* name;
        void (*set)(RunState&);
        const char* message;
    } cases[] = {
        {"no area", [](RunState& s) { s.scan.areaSelected = false; },
         "Please select the area: Click and hold a mouse button then drag"},
        {"151 nodes in X",
         [](RunState& s) {
             s.settings.sim.iXto = s.settings.sim.iXfrom + 150 * 100, s.settings.sim.iAreaStep = 100;
         },
         "Too small step in X!"},
        {"151 nodes in Y",
         [](RunState& s) {
             s.settings.sim.iYto = s.settings.sim.iYfrom + 150 * 100, s.settings.sim.iAreaStep = 100;
         },
         "Too small step in Y!"},
    };
    for (const Case& c : cases) {
        SimWorld w;
        configure64(w.s);
        c.set(w.s);
        EXPECT_FALSE(SimulateAreaCommand(w.s)) << c.name;
        EXPECT_EQ(w.host.lastMessage(), c.message) << c.name;
        EXPECT_EQ(w.s.repeat.eventsTotal, 0) << c.name;
        EXPECT_FALSE(w.s.flags.RunInProgress) << c.name;
    }
}

TEST(AreaScan, LargeStepInGridNodeModeAsksFirst) {
    SimWorld w;
    configure64(w.s);
    w.s.settings.sim.cbApplyDistortionCorrection = true;
    w.s.settings.dc.lbAreaDist = 0;
    w.host.answers.push_back(true);  // Yes: stop
    EXPECT_FALSE(SimulateAreaCommand(w.s));
    ASSERT_EQ(w.host.questions.size(), 1u);
    EXPECT_EQ(w.host.questions[0],
              "WARNING! Large grid step - use \"Individual\" mode unless you really know what you are doing. "
              "Stop simulation?");
    EXPECT_FALSE(w.s.scan.haveMaps);
}

// The drag on the detector view selects the area: the press sets one corner, the release the other.
TEST(AreaScan, TheDragOnTheViewSelectsTheArea) {
    SimWorld w;
    EXPECT_FALSE(w.s.scan.areaSelected);
    setAreaCorner(w.s, -4049.0, 2951.0, true);
    EXPECT_FALSE(w.s.scan.areaSelected);
    setAreaCorner(w.s, 6020.0, 9000.0, false);
    EXPECT_TRUE(w.s.scan.areaSelected);
    EXPECT_EQ(w.s.settings.sim.iXfrom, -4000);
    EXPECT_EQ(w.s.settings.sim.iXto, 6000);
}

// STOP during a scan: the maps hold the nodes done, the run bracket closes and the results are stale.
TEST(AreaScan, StopLeavesTheNodesDone) {
    SimWorld w;
    configure64(w.s);
    w.s.settings.sim.iNN = 4;
    AreaScanHooks h;
    int marked = 0;
    std::vector<std::string> counters;
    h.markNode = [&](double, double) {
        counters.push_back(runProgressOf(w.s).counter);
        if (++marked == 4) w.s.flags.StopRequested = true;  // pressed while the fourth node runs
    };
    EXPECT_FALSE(SimulateAreaCommand(w.s, h));
    EXPECT_EQ(marked, 4);
    EXPECT_EQ(counters[3], "Node 4 / 9");
    EXPECT_EQ(w.s.view.areaProgressPercent, 0);  // the run bracket resets the gauge
    const AreaMaps& m = w.s.scan.maps;
    EXPECT_GT(m.resX[2], 0);
    EXPECT_EQ(m.resX[4], 0);
    EXPECT_FALSE(w.s.flags.RunInProgress);
    EXPECT_FALSE(w.s.scan.haveMaps);
    EXPECT_FALSE(w.s.view.bSaveVectorsEnabled);
}

// With "Autosave" the scan writes every map and the parameter file into its result folder.
TEST(AreaScan, AutosaveWritesTheMapsIntoTheRunFolder) {
    SimWorld w;
    configure64(w.s);
    w.s.settings.menu.Autosafe2 = true;
    w.s.settings.sim.iNN = 4;
    w.s.settings.sim.SimNumber = 3;
    ASSERT_TRUE(SimulateAreaCommand(w.s)) << w.host.lastMessage();
    const auto folder = std::filesystem::path(w.dayDir()) / "#3--22-Dec-2026";
    for (const char* f : {"X-res.dat", "Y-res.dat", "Reconstruction-XY.dat", "DistortionCoefficient-X.dat",
                          "DistortionCoefficient-Y.dat", "CorrectionField.dat", "3.ini"})
        EXPECT_TRUE(std::filesystem::exists(folder / f)) << f;
    EXPECT_TRUE(w.s.flags.AdvanceSimNumber);

    // The resolution file reads back, with the parameter file beside it.
    SimWorld r;
    configure64(r.s);
    ASSERT_TRUE(loadResolutionDataFrom(r.s, (folder / "Y-res.dat").string())) << r.host.lastMessage();
    EXPECT_EQ(r.s.scan.maps.resY, w.s.scan.maps.resY);
    EXPECT_EQ(r.s.settings.dc.ListBox3, 1);
    EXPECT_TRUE(r.s.settings.dc.cbShowRes);
    EXPECT_TRUE(r.s.view.cbShowResEnabled);
}

AreaMaps evaluateWith(int method, int threads, int lbActiveMode) {
    SimWorld w;
    configure64(w.s);
    w.s.settings.sim.coAlgorithmSelector = method;
    w.s.settings.sim.iNumThreads = threads;
    w.s.settings.det.lbActiveMode = lbActiveMode;
    w.s.settings.sim.iXfrom = w.s.settings.sim.iYfrom = -18000;
    w.s.settings.sim.iXto = w.s.settings.sim.iYto = 18000;
    w.s.settings.sim.iAreaStep = 1500;
    EXPECT_TRUE(EvaluateReconstructionCommand(w.s)) << w.host.lastMessage();
    EXPECT_TRUE(w.s.settings.dc.cbShowDist);
    EXPECT_TRUE(w.s.scan.applyCorrectionEnabled);
    return w.s.scan.maps;
}

// Noise-free: with all PMs the CoG of the expected signals at the centre is the centre, and the nodes
// off the centre are pulled towards it (a CoG shrinks the image); in "Active rings" mode the main PM
// changes across the area. One thread or seven give the same maps.
TEST(EvaluateReconstruction, SameMapsForAnyNumberOfThreads) {
    for (int mode : {1, 0}) {
        const AreaMaps one = evaluateWith(kMaximumLikelihood, 1, mode);
        const AreaMaps seven = evaluateWith(kMaximumLikelihood, 7, mode);
        ASSERT_EQ(one.grid.nodes(), 25 * 25);
        expectSameMaps(one, seven, mode ? "all PMs" : "rings");
        const int centre = one.at(12, 12);
        if (mode == 1) {
            EXPECT_EQ(one.recX[centre], 0);
            EXPECT_EQ(one.recY[centre], 0);
            EXPECT_LT(std::abs(one.recX[one.at(20, 12)]), 12000);
            EXPECT_EQ(one.dispX[one.at(20, 12)], 12000 - one.recX[one.at(20, 12)]);
        } else {
            EXPECT_NE(one.mainPm[one.at(0, 0)], one.mainPm[centre]);
        }
    }
}

// The correction field written by "Save correction field" reads back into the same maps and area;
// applying it moves registered events, and an event outside the field goes to 10 m.
TEST(CorrectionField, SaveLoadAndApply) {
    SimWorld w;
    configure64(w.s);
    w.s.settings.sim.iXfrom = w.s.settings.sim.iYfrom = -9000;
    w.s.settings.sim.iXto = w.s.settings.sim.iYto = 9000;
    ASSERT_TRUE(EvaluateReconstructionCommand(w.s)) << w.host.lastMessage();
    const AreaMaps made = w.s.scan.maps;
    const std::string path = (w.dir.path() / "field.dat").string();
    w.host.dialogAnswers.push_back(path);
    ASSERT_EQ(SaveCorrectionField(w.s), path);
    EXPECT_EQ(w.host.dialogs.back().title, "Save correction field");
    EXPECT_TRUE(std::filesystem::exists(w.dir.path() / "1.ini"));
    EXPECT_TRUE(w.s.flags.AdvanceSimNumber);

    SimWorld r;
    configure64(r.s);
    r.s.scan.areaSelected = false;
    r.host.dialogAnswers.push_back(path);
    ASSERT_TRUE(LoadCorrectionField(r.s)) << r.host.lastMessage();
    EXPECT_EQ(r.host.dialogs.back().title, "Load vector correction field");
    expectSameMaps(made, r.s.scan.maps, "read back");
    EXPECT_EQ(r.s.scan.maps.dispX, made.dispX);
    EXPECT_EQ(r.s.settings.sim.iXfrom, -9000);
    EXPECT_EQ(r.s.settings.sim.iYto, 9000);
    EXPECT_TRUE(r.s.scan.areaSelected);
    EXPECT_EQ(r.s.scan.eCorrFileName, path);

    EXPECT_FALSE(ApplyCorrectionFieldCommand(r.s));
    EXPECT_EQ(r.host.lastMessage(), "There are no events to process!");
    const AreaMaps& m = r.s.scan.maps;
    // A node inside: its reconstructed position goes back to the node, to the 1 um it is moved off
    // the node lines times the local stretch of the CoG (about 2 here).
    const int k = m.at(4, 3);
    r.s.events.records.emplace_back(1, m.recX[k] + 0.25, m.recY[k] + 0.5, 1.0, 0.0, 0.0);
    r.s.events.records.emplace_back(2, 40000.0, 0.0, 1.0, 0.0, 0.0);
    ASSERT_TRUE(ApplyCorrectionFieldCommand(r.s));
    EXPECT_NEAR(r.s.events.records[0].X, m.grid.nodeX(4), 5.0);
    EXPECT_NEAR(r.s.events.records[0].Y, m.grid.nodeY(3), 5.0);
    EXPECT_EQ(r.s.events.records[1].X, kCorrectionFailedPosition);
    EXPECT_EQ(r.s.scan.Edit21, "1");
    EXPECT_FALSE(r.s.scan.applyCorrectionEnabled);
}

TEST(CorrectionField, LoadMessages) {
    SimWorld w;
    configure64(w.s);
    EXPECT_FALSE(loadCorrectionFieldFrom(w.s, (w.dir.path() / "none.dat").string()));
    EXPECT_EQ(w.host.lastMessage(), "Cannot open the file!");
    const auto write = [&](const std::string& text) {
        const std::string p = (w.dir.path() / "f.dat").string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    };
    EXPECT_FALSE(loadCorrectionFieldFrom(w.s, write("Something else\r\n")));
    EXPECT_EQ(w.host.lastMessage(), "Wrong file format");
    EXPECT_FALSE(loadCorrectionFieldFrom(
        w.s, write("Correction vector field\r\nx\r\nParameter file name:\r\n1.ini\r\nSmall scale\r\n")));
    EXPECT_EQ(w.host.lastMessage(), "File is not compatible with the current mode!");
}

// A scan counts the reconstructed events of every node's own series (the resolution layer leaves out
// the nodes with too few); the mouse over a shown map reads the node's resolutions and displacements.
TEST(AreaScan, NodesCountTheirEventsAndTheMapsReadOutUnderTheMouse) {
    SimWorld w;
    configure64(w.s);
    ASSERT_TRUE(SimulateAreaCommand(w.s)) << w.host.lastMessage();
    const AreaMaps& m = w.s.scan.maps;
    ASSERT_EQ(m.events.size(), 9u);
    for (int k = 0; k < 9; ++k) {
        EXPECT_GT(m.events[k], 0) << k;
        EXPECT_LE(m.events[k], 16) << k;
    }

    auto& dc = w.s.settings.dc;
    w.s.detView.mainOnArea = true;
    w.s.detView.mainOnDetSetup = false;
    dc.cbShowRes = true;
    const int k = m.at(2, 0);  // node (3000, -3000)
    const std::string expected = "  ResX: " + std::to_string(m.resX[k]) + " ResY " +
                                 std::to_string(m.resY[k]) + "  DistX: " + std::to_string(m.dispX[k]) +
                                 " DistY: " + std::to_string(m.dispY[k]);
    EXPECT_EQ(scanMapReadout(w.s, 3400.0, -2600.0), expected);
    EXPECT_EQ(scanMapReadout(w.s, 4600.0, -2600.0), "");  // beyond the outer half cell
    dc.cbShowRes = false;
    EXPECT_EQ(scanMapReadout(w.s, 3400.0, -2600.0), "");
    dc.cbShowDist = true;
    EXPECT_EQ(scanMapReadout(w.s, 3400.0, -2600.0), expected);
    w.s.detView.mainOnArea = false;
    EXPECT_EQ(scanMapReadout(w.s, 3400.0, -2600.0), "");

    // The evaluation has no events to count.
    ASSERT_TRUE(EvaluateReconstructionCommand(w.s)) << w.host.lastMessage();
    for (int32_t e : w.s.scan.maps.events) EXPECT_EQ(e, -1);
}

// A change that makes the results stale takes "Apply correction field" away with the show and save
// controls: the field was measured on the set-up before. The maps stay for a look.
TEST(CorrectionField, StaleResultsDisableApply) {
    SimWorld w;
    configure64(w.s);
    ASSERT_TRUE(EvaluateReconstructionCommand(w.s)) << w.host.lastMessage();
    ASSERT_TRUE(w.s.scan.applyCorrectionEnabled);
    ASSERT_TRUE(w.s.view.bSaveVectorsEnabled);
    commitField(w.s, "iNE", "40000");
    EXPECT_FALSE(w.s.scan.applyCorrectionEnabled);
    EXPECT_FALSE(w.s.view.bSaveVectorsEnabled);
    EXPECT_FALSE(w.s.view.cbShowDistEnabled);
    EXPECT_FALSE(w.s.scan.maps.empty());
    // A new evaluation brings it back.
    ASSERT_TRUE(EvaluateReconstructionCommand(w.s)) << w.host.lastMessage();
    EXPECT_TRUE(w.s.scan.applyCorrectionEnabled);
}

}  // namespace
}  // namespace zarp
