// Physics validation of the area scan on the "19 PMTs" camera with the centre of gravity: the
// resolution map at the centre is the resolution of a repeated run at the same point, and the map of
// reconstructed node positions shows the contraction of the centre of gravity towards the middle of
// the array by as much as the noise-free centre of gravity of the LRF values at the nodes predicts.

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/pm_layout.h"
#include "reconstruction/cog.h"
#include "session/area_scan_commands.h"
#include "session/repeated_events.h"
#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::SimWorld;

constexpr int kEvents = 400;

void configure19(RunState& s) {
    s.settings.det.coPMTarrangement = kArrangement19;
    s.settings.det.lbActiveMode = 1;  // all PMs: one centre of gravity over the whole array
    ApplyArrangement(s);
    updateArrayForRedraw(s);
    auto& sim = s.settings.sim;
    sim.coAlgorithmSelector = kCenterOfGravity;
    sim.iNE = 20000;
    sim.iNN = kEvents;
    s.settings.alg.iAreaStep = 2000;  // a coarse photocathode grid keeps the LRF generation short
    s.scan.areaSelected = true;
}

// A standard deviation of N samples scatters by sigma / sqrt(2 N); the FWHM of the map's node and of
// the repeated run are independent estimates, so their difference scatters by FWHM / sqrt(N) (5 % at
// 400 events). Four of those, and the rounding of both to 1 um.
TEST(AreaScanMaps, CentreResolutionIsTheRepeatedRunsResolution) {
    SimWorld w;
    configure19(w.s);
    auto& sim = w.s.settings.sim;
    sim.iXfrom = sim.iXto = sim.iYfrom = sim.iYto = 0;
    sim.iAreaStep = 2000;
    ASSERT_TRUE(SimulateAreaCommand(w.s)) << w.host.lastMessage();
    const AreaMaps& m = w.s.scan.maps;
    ASSERT_EQ(m.grid.nodes(), 1);
    const int32_t mapX = m.resX[0], mapY = m.resY[0];
    ASSERT_GT(mapX, 0);
    ASSERT_GT(mapY, 0);
    EXPECT_EQ(m.events[0], kEvents);

    // The repeated run draws on from where the scan left the generator: independent events.
    sim.iSH = sim.iSV = 0;
    ASSERT_TRUE(SimulateNEventsCommand(w.s)) << w.host.lastMessage();
    const int32_t runX = w.s.repeat.fwhmX, runY = w.s.repeat.fwhmY;
    RecordProperty("fwhm_um", std::to_string(mapX) + " " + std::to_string(mapY) + " run " +
                                  std::to_string(runX) + " " + std::to_string(runY));
    const double tolX = 4.0 * runX / std::sqrt(kEvents) + 2.0, tolY = 4.0 * runY / std::sqrt(kEvents) + 2.0;
    EXPECT_NEAR(mapX, runX, tolX);
    EXPECT_NEAR(mapY, runY, tolY);
    // The same symmetric point: the same resolution in X and Y within the same error.
    EXPECT_NEAR(mapX, mapY, tolX + tolY);
}

// The centre of gravity of PM signals that fall off with distance pulls every position towards the
// middle of the array. The simulated mean at each node of a row across the array is the noise-free
// centre of gravity of the LRF values there, within the standard error of the mean (and the 1 um
// rounding of both maps, and a few micrometres for the small bias of a ratio of Poisson sums).
TEST(AreaScanMaps, CogContractionIsTheNoiseFreeExpectation) {
    SimWorld w;
    configure19(w.s);
    auto& sim = w.s.settings.sim;
    sim.iXfrom = -24000;
    sim.iXto = 24000;
    sim.iYfrom = sim.iYto = 0;
    sim.iAreaStep = 8000;
    sim.iNN = kEvents / 2;
    ASSERT_TRUE(SimulateAreaCommand(w.s)) << w.host.lastMessage();
    const AreaMaps scanned = w.s.scan.maps;
    ASSERT_EQ(scanned.grid.nx(), 7);
    ASSERT_EQ(scanned.grid.ny(), 1);
    ASSERT_TRUE(EvaluateReconstructionCommand(w.s)) << w.host.lastMessage();
    const AreaMaps& expected = w.s.scan.maps;
    ASSERT_EQ(expected.grid.nodes(), 7);

    std::string shown;
    for (int a = 0; a < 7; ++a) {
        const double node = scanned.grid.nodeX(a);
        const int k = scanned.at(a, 0);
        const double sim_ = scanned.recX[k], cog = expected.recX[k];
        shown += std::to_string(static_cast<int>(node)) + ":" + std::to_string(static_cast<int>(sim_)) + "/" +
                 std::to_string(static_cast<int>(cog)) + " ";
        const double sigma = scanned.resX[k] / kFwhmPerSigma;
        const double tol = 4.0 * sigma / std::sqrt(sim.iNN) + 2.0 + 0.002 * std::fabs(node);
        EXPECT_NEAR(sim_, cog, tol) << "node " << node;
        if (node == 0.0) {
            EXPECT_NEAR(sim_, 0.0, tol);
            continue;
        }
        // Contraction: the reconstructed position lies between the middle and the node, and the
        // displacement points outwards with the node's sign.
        EXPECT_LT(std::fabs(sim_), std::fabs(node)) << "node " << node;
        EXPECT_GT(sim_ * node, 0.0) << "node " << node;
        EXPECT_GT(scanned.dispX[k] * node, 0.0) << "node " << node;
        // Y stays on the row through the middle.
        EXPECT_NEAR(scanned.recY[k], 0.0, tol) << "node " << node;
    }
    RecordProperty("node_sim_cog_um", shown);
    // The contraction grows outwards: the outermost node is displaced most.
    EXPECT_GT(std::abs(scanned.dispX[scanned.at(6, 0)]), std::abs(scanned.dispX[scanned.at(4, 0)]));
}

}  // namespace
}  // namespace zarp
