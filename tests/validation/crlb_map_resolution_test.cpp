// Physics validation: the spread of maximum likelihood positions (energy reconstructed) of events
// simulated photon by photon on the "19 PMTs" camera equals the Cramer-Rao bound that the CRLB map of
// the same LRF shows there, at the centre of a PM, between PMs and near the edge of the array.

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "reconstruction/ml_search.h"
#include "session/array_settings.h"
#include "session/crlb_commands.h"
#include "session/engine_inputs.h"
#include "session/simulation_commands.h"
#include "support/test_host.h"

namespace zarp {
namespace {

TEST(CrlbMapResolution, MlSpreadOnNineteenPmtsMeetsTheMap) {
    TestHost host;
    RunState s{host};
    s.settings.det.coPMTarrangement = kArrangement19;
    ApplyArrangement(s);
    s.settings.sim.iSH = s.settings.sim.iSV = 0;
    SelectActive(s.pm, s.settings.det, 0, 0);
    s.settings.sim.coAlgorithmSelector = kMaximumLikelihood;
    s.settings.sim.cbReconstructEnenrgy = true;
    s.settings.sim.iNE = 50000;
    ASSERT_EQ(GenerateResponse(s, false), GenerationOutcome::Done);
    ASSERT_TRUE(CrlbMapCommand(s));
    const CrlbMap& m = s.crlb.map;
    ASSERT_TRUE(m.energyFree);

    // Map nodes nearest to: the centre of the middle PM, the midpoint towards its neighbour in the first
    // ring, and the centre of that neighbour (the 19 PMs are the hexagonal block of 27 with its corners
    // disabled, pitch 28000 um).
    const int middle = nearestPm(s.pm, 0, 0), next = nearestPm(s.pm, s.settings.det.iOFFPMT, 0);
    ASSERT_FALSE(s.pm.Disabled[middle] || s.pm.Disabled[next]);
    const double px = s.pm.X[next], py = s.pm.Y[next];
    struct Target {
        double x, y;
    };
    const Target targets[] = {{s.pm.X[middle], s.pm.Y[middle]}, {0.5 * px, 0.5 * py}, {px, py}};
    s.rng.ResetToSeed(2027);
    EventSetup setup;
    PrepareEventSetup(s, setup, false);
    EventContext ctx = MakeEventContext(s, setup);
    for (const Target& t : targets) {
        const int i = static_cast<int>(std::lround((t.x - m.grid.x0) / m.grid.step));
        const int j = static_cast<int>(std::lround((t.y - m.grid.y0) / m.grid.step));
        ASSERT_TRUE(i >= 0 && i < m.grid.nx && j >= 0 && j < m.grid.ny);
        const double x0 = m.grid.x(i), y0 = m.grid.y(j);
        const double boundX = m.sx(i, j), boundY = m.sy(i, j);
        SCOPED_TRACE(testing::Message() << "node " << x0 << ", " << y0);
        ASSERT_TRUE(std::isfinite(boundX) && std::isfinite(boundY));

        const int N = 1200;
        double sx = 0, sy = 0, sxx = 0, syy = 0;
        for (int e = 0; e < N; ++e) {
            ctx.sourceX = x0;
            ctx.sourceY = y0;
            ASSERT_TRUE(SimulateEvent(s, ctx));
            ASSERT_EQ(ctx.result.status, 0);
            const double x = ctx.result.x - x0, y = ctx.result.y - y0;
            sx += x, sy += y, sxx += x * x, syy += y * y;
        }
        const double mx = sx / N, my = sy / N;
        const double sigmaX = std::sqrt(sxx / N - mx * mx), sigmaY = std::sqrt(syy / N - my * my);
        // The standard deviation of N = 1200 samples scatters by 1 / sqrt(2 N) = 2.0 %; 10 % is five
        // of those. The 50 um fine grid adds 50^2 / 12 in quadrature (below 1 % for bounds above
        // 150 um).
        RecordProperty("node_" + std::to_string(i) + "_" + std::to_string(j),
                       std::to_string(sigmaX) + " " + std::to_string(sigmaY) + " bound " +
                           std::to_string(boundX) + " " + std::to_string(boundY));
        EXPECT_NEAR(sigmaX / boundX, 1.0, 0.10) << "sigma " << sigmaX << " bound " << boundX;
        EXPECT_NEAR(sigmaY / boundY, 1.0, 0.10) << "sigma " << sigmaY << " bound " << boundY;
    }
}

}  // namespace
}  // namespace zarp
