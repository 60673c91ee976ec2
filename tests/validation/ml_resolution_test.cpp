// Physics validation: the spread of maximum likelihood positions of events simulated photon by photon
// at the centre of the "4 PMTs" camera is the Cramer-Rao bound of the same LRF. With a known light
// yield (no energy reconstruction) the Poisson Fisher matrix is I = sum_k grad A_k grad A_k^T / A_k.

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "reconstruction/lrf_generation.h"
#include "reconstruction/ml_search.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/simulation_commands.h"
#include "support/test_host.h"

namespace zarp {
namespace {

TEST(MlResolution, CentreOfFourPmtsMeetsTheCramerRaoBound) {
    TestHost host;
    RunState s{host};
    s.settings.det.coPMTarrangement = kArrangement4;
    ApplyArrangement(s);
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    s.settings.sim.coAlgorithmSelector = kMaximumLikelihood;
    s.settings.sim.cbReconstructEnenrgy = false;
    s.settings.sim.iNE = 100000;
    s.settings.sim.iSH = s.settings.sim.iSV = 0;
    ASSERT_EQ(GenerateResponse(s, false), GenerationOutcome::Done);

    // Fisher matrix of the LRF at the centre (central differences inside one bin of the table).
    const LrfLookup k = PrepareLookup(s, reconstructionFactors(s));
    double Ixx = 0, Iyy = 0, Ixy = 0;
    const double h = 1.0;
    for (int i = 1; i <= s.pm.Count; ++i) {
        if (!s.pm.Active[i]) continue;
        auto A = [&](double x, double y) {
            return ExpectedSignal(k, i, x, y, 1.0, LookupKind::Interpolated1D);
        };
        const double a = A(0, 0);
        const double gx = (A(h, 0) - A(-h, 0)) / (2 * h), gy = (A(0, h) - A(0, -h)) / (2 * h);
        Ixx += gx * gx / a;
        Iyy += gy * gy / a;
        Ixy += gx * gy / a;
    }
    const double det = Ixx * Iyy - Ixy * Ixy;
    const double crbX = std::sqrt(Iyy / det), crbY = std::sqrt(Ixx / det);

    s.rng.ResetToSeed(4242);
    EventSetup setup;
    PrepareEventSetup(s, setup, false);
    EventContext ctx = MakeEventContext(s, setup);
    const int N = 1500;
    double sx = 0, sy = 0, sxx = 0, syy = 0;
    for (int e = 0; e < N; ++e) {
        ctx.sourceX = ctx.sourceY = 0.0;
        ASSERT_TRUE(SimulateEvent(s, ctx));
        ASSERT_EQ(ctx.result.status, 0);
        const double x = ctx.result.x, y = ctx.result.y;
        sx += x, sy += y, sxx += x * x, syy += y * y;
    }
    const double mx = sx / N, my = sy / N;
    const double sigmaX = std::sqrt(sxx / N - mx * mx), sigmaY = std::sqrt(syy / N - my * my);
    // The standard deviation of N = 1500 samples scatters by 1 / sqrt(2 N) = 1.8 %; 10 % is more than
    // five of those. The 50 um fine grid adds 50^2 / 12 in quadrature (below 1 % here).
    RecordProperty("crb_um", std::to_string(crbX));
    RecordProperty("sigma_um", std::to_string(sigmaX) + " " + std::to_string(sigmaY));
    EXPECT_NEAR(sigmaX / crbX, 1.0, 0.10) << "sigma " << sigmaX << " bound " << crbX;
    EXPECT_NEAR(sigmaY / crbY, 1.0, 0.10) << "sigma " << sigmaY << " bound " << crbY;
    // The centre of a symmetric camera is reconstructed without bias (within 4 standard errors).
    EXPECT_LT(std::fabs(mx), 4 * sigmaX / std::sqrt(N));
    EXPECT_LT(std::fabs(my), 4 * sigmaY / std::sqrt(N));
}

}  // namespace
}  // namespace zarp
