// Expected photoelectrons: the element integral against the exact on-axis disc solid angle, both
// integrals against the Monte Carlo of the photon tracking, rounding and gains.

#include "optics/expected_photoelectrons.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/numeric.h"
#include "geometry/pm_layout.h"
#include "optics/photon_tracking.h"
#include "session/engine_inputs.h"
#include "support/test_host.h"

namespace zarp {
namespace {

struct ExpectedFixture : ::testing::Test {
    TestHost host;
    RunState s{host};
    void SetUp() override {
        // The "4 PMTs" layout: round PMs of 36 mm at a pitch of 39 mm.
        const LayoutPreset* p = layoutPreset(kArrangement4);
        auto& d = s.settings.det;
        d.coPMTarrangement = kArrangement4;
        d.iNhor = p->columns, d.iNvert = p->rows, d.lbCellType = p->cellType;
        d.iPMTd = p->activeSize, d.iOFFPMT = p->pitch, d.cbPMTshape = p->shape;
        BuildArray(s.pm, s.settings.det);
        ASSERT_EQ(s.pm.Count, 4);  // 4 round PMs of 36 mm, pitch 39 mm
        for (int k = 1; k <= s.pm.Count; ++k) s.pm.Active[k] = true;
    }
};

TEST_F(ExpectedFixture, OnAxisDiscMatchesTheExactSolidAngle) {
    const SolidAngleOptions o = expectedPeOptions(s);
    ASSERT_EQ(o.b, 180);
    for (double L : {16000.0, 5000.0, 60000.0}) {
        SolidAngleOptions oL = o;
        oL.L = L;
        const double exact = 2 * kPi * (1 - L / std::sqrt(L * L + 18000.0 * 18000.0));
        // The element grid follows the outline to about one element: relative error below 0.3 %.
        EXPECT_NEAR(DirectSolidAngle(oL, nullptr, 0, 0) / exact, 1.0, 3e-3) << L;
    }
    // ExpectedPe: round(Omega * iNE * EffDP / (4 * 3.1416)) under the PM centre.
    s.settings.sim.iSH = static_cast<int32_t>(s.pm.X[1]);
    s.settings.sim.iSV = static_cast<int32_t>(s.pm.Y[1]);
    ExpectedPhotoelectrons(s);
    const double omega = DirectSolidAngle(o, nullptr, 0, 0);
    EXPECT_EQ(s.pm.ExpectedPe[1], std::llround(omega * 250000 * 0.05 * 0.25 / kPi4Decimals));
    EXPECT_NEAR(s.pm.ExpectedPe[1], 250000 * 0.05 * 0.3356 / 2, 10);
    int64_t sum = 0;
    for (int k = 1; k <= 4; ++k) sum += s.pm.ExpectedPe[k];
    EXPECT_EQ(s.optics.ExpectedTotal, sum);
}

// Monte Carlo of the tracking with EffDP 1: the fraction of traced photons (the hemisphere) detected
// by PM k is Omega_k / 2 pi. Bounds: 5 binomial standard deviations plus 0.5 % of the integral.
TEST_F(ExpectedFixture, IntegralsAgreeWithTheTrackingMonteCarlo) {
    struct Case {
        const char* name;
        bool refraction;
        bool angular;
        bool grid;
    };
    s.optics.AngularTable[1] = 1.0;
    for (int i = 1; i <= kAngularPoints; ++i) s.optics.AngularTable[i] = 1.0 - 0.6 * (i - 1) / 1000.0;
    s.flags.AngularLoaded = true;
    s.settings.sim.cbKnowsAngle = true;
    s.settings.sim.eEffDP = {"1", 1.0};
    s.settings.optics.eRefrIndex = {"1.5", 1.5};
    const double x0 = 12000, y0 = -7000;
    for (Case c : {Case{"direct", false, false, false}, Case{"refraction", true, false, false},
                   Case{"angular+grid", false, true, true}, Case{"refraction+angular", true, true, false}}) {
        s.settings.sim.cbOutWin = c.refraction;
        s.settings.sim.cbApplyAngular = c.angular;
        s.settings.optics.cbAngleIndependent = !c.grid;
        const SolidAngleOptions o = expectedPeOptions(s);
        PhotonTables t;
        PreparePhotonTables(s, t, false);
        PhotonEvent ev = MakePhotonEvent(s);
        ResetPhotonEvent(t, ev);
        s.rng.ResetToSeed(99);
        const int n = 1000000;
        for (int i = 0; i < n; ++i) TracePhoton(t, ev, s.rng, x0, y0);
        for (int k = 1; k <= 4; ++k) {
            const double omega = PmSolidAngle(o, nullptr, x0 - s.pm.X[k], y0 - s.pm.Y[k]);
            const double p = omega / (2 * kPi);
            const double bound = 5 * std::sqrt(p * (1 - p) / n) + 0.005 * p;
            EXPECT_NEAR(static_cast<double>(s.signals.Hits[k]) / n, p, bound) << c.name << " PM " << k;
        }
    }
}

TEST_F(ExpectedFixture, RefractionIntegralUnderTheCentreAndOffAxis) {
    s.settings.sim.cbOutWin = true;
    s.settings.optics.eRefrIndex = {"1", 1.0};
    SolidAngleOptions o = expectedPeOptions(s);
    // With n = 1 the window bends nothing: the 100 um cell sum is the direct solid angle.
    for (double sx : {0.0, 20000.0, 50.0}) {
        const double direct = DirectSolidAngle(o, nullptr, sx, 0.0);
        EXPECT_NEAR(RefractionSolidAngle(o, sx, 0.0) / direct, 1.0, 5e-3) << sx;
    }
    // A denser window pulls rays towards the normal: more light on the PM above the source.
    o.n = 1.5;
    EXPECT_GT(RefractionSolidAngle(o, 0, 0), DirectSolidAngle(o, nullptr, 0, 0));
}

// A uniform map of 0.5: the direct integral weighs every element by it; the refraction integral
// uses the PM's mean sensitivity instead, and only when the reconstruction knows the area response.
TEST_F(ExpectedFixture, AreaResponseWeighsTheIntegrals) {
    s.settings.sim.iSH = static_cast<int32_t>(s.pm.X[1]);
    s.settings.sim.iSV = static_cast<int32_t>(s.pm.Y[1]);
    s.settings.sim.iNE = 1000000;
    ExpectedPhotoelectrons(s);
    const int32_t plain = s.pm.ExpectedPe[1];
    for (int k = 1; k <= 4; ++k) {
        s.pm.AreaMaps[k].cell.fill(0.5);
        s.pm.AreaFile[k] = 1;
        s.optics.AreaMean[k] = 0.5;
    }
    s.settings.sim.cbApplyArea = true;
    ExpectedPhotoelectrons(s);
    EXPECT_NEAR(s.pm.ExpectedPe[1], plain / 2.0, 1.0);

    s.settings.sim.cbOutWin = true;
    ExpectedPhotoelectrons(s);
    const int32_t refracted = s.pm.ExpectedPe[1];
    s.settings.sim.cbKnowsArea = true;
    ExpectedPhotoelectrons(s);
    EXPECT_NEAR(s.pm.ExpectedPe[1], refracted / 2.0, 1.0);
}

TEST_F(ExpectedFixture, GainsMultiplyOnlyWhenKnownAndNonZero) {
    s.settings.sim.iSH = static_cast<int32_t>(s.pm.X[2]);
    s.settings.sim.iSV = static_cast<int32_t>(s.pm.Y[2]);
    ExpectedPhotoelectrons(s);
    const int32_t base = s.pm.ExpectedPe[2];
    s.pm.Gain[2] = 2.0;
    s.pm.Gain[3] = 0.0;
    s.settings.sim.cbuseGains = true;
    ExpectedPhotoelectrons(s);
    EXPECT_EQ(s.pm.ExpectedPe[2], base);  // not known to the reconstruction
    s.settings.sim.cbKnowsGains = true;
    const int32_t pm3 = s.pm.ExpectedPe[3];
    ExpectedPhotoelectrons(s);
    EXPECT_EQ(s.pm.ExpectedPe[2], 2 * base);
    EXPECT_EQ(s.pm.ExpectedPe[3], pm3);  // gain 0 is not applied
    s.pm.Active[4] = false;
    ExpectedPhotoelectrons(s);
    EXPECT_EQ(s.pm.ExpectedPe[4], 0);
}

}  // namespace
}  // namespace zarp
