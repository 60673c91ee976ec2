// The automatic stretch evaluation on the program's own event chain (silent CoG events).

#include <gtest/gtest.h>

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "reconstruction/cog.h"
#include "session/array_settings.h"
#include "session/simulation_commands.h"
#include "support/test_host.h"

namespace zarp {
namespace {

TEST(StretchOnTheEventChain, FourPmsUndoTheCompressionOfTheCog) {
    TestHost host;
    RunState s{host};
    s.settings.det.coPMTarrangement = kArrangement4;
    ApplyArrangement(s);
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    s.settings.sim.iNN = 20;
    s.rng.ResetToSeed(20261222);
    const SilentCogEvent silent = [&s](double x, double y, double& cogX, double& cogY) {
        return SimulateSilentCogEvent(s, x, y, cogX, cogY);
    };
    ASSERT_TRUE(EvaluateStretch(StretchEvaluationOf(s), silent));
    // The source sits below PM 4's centre; the CoG of four PMs is pulled towards the middle, so both
    // factors exceed 1, and the array's symmetry makes them equal. With about 6000 photoelectrons per
    // event the mean of 20 CoGs is known to a few tenths of a per cent, far inside these bounds.
    const double sx = s.settings.alg.eStrechX.value, sy = s.settings.alg.eStrechY.value;
    EXPECT_GT(sx, 1.1);
    EXPECT_LT(sx, 4.0);
    EXPECT_NEAR(sx / 0.99, sy, 0.03 * sy);
    EXPECT_TRUE(s.flags.StretchReady);
    EXPECT_EQ(s.settings.sim.iSH, 0);
    EXPECT_EQ(s.settings.sim.iSV, 0);
}

// The silent events share one set-up, prepared again when the evaluation moves the PMs read out:
// the same factors and generator state as with a set-up prepared for every event, on the small
// array (one reference position) and on rings of a large hexagonal one (two positions, each with
// its own active PMs), with the light from the tracks.
TEST(StretchOnTheEventChain, SharedSetUpGivesTheFactorsOfAFreshSetUpPerEvent) {
    for (int arrangement : {kArrangement4, kArrangement37}) {
        auto evaluate = [&](bool shared, double& sx, double& sy, uint32_t& state) {
            TestHost host;
            RunState s{host};
            s.settings.det.coPMTarrangement = arrangement;
            ApplyArrangement(s);
            s.settings.det.lbActiveMode = 0;
            s.settings.det.iNumRings = 1;
            s.settings.sim.cbProtTrit = true;
            SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
            s.settings.sim.iNN = 6;
            s.rng.ResetToSeed(4242);
            SilentEventSetup one;
            const SilentCogEvent silent = [&](double x, double y, double& cogX, double& cogY) {
                return shared ? SimulateSilentCogEvent(s, one, x, y, cogX, cogY)
                              : SimulateSilentCogEvent(s, x, y, cogX, cogY);
            };
            ASSERT_TRUE(EvaluateStretch(StretchEvaluationOf(s), silent));
            sx = s.settings.alg.eStrechX.value;
            sy = s.settings.alg.eStrechY.value;
            state = s.rng.LcgSeed;
        };
        double ax = 0, ay = 0, bx = 0, by = 0;
        uint32_t as = 0, bs = 0;
        evaluate(true, ax, ay, as);
        evaluate(false, bx, by, bs);
        EXPECT_EQ(ax, bx) << arrangement;
        EXPECT_EQ(ay, by) << arrangement;
        EXPECT_EQ(as, bs) << arrangement;
        EXPECT_NE(ax, 1.0) << arrangement;  // the evaluation ran and set a factor
    }
}

}  // namespace
}  // namespace zarp
