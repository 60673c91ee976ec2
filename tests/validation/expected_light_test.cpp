// Physics validation: the expected photoelectrons and the LRFs computed from the optical model
// against photons traced one by one from the same point with a fixed seed. With EffDP 1 every traced
// photon of a PMT array is detected by PM k with the probability p_k = Omega_k / 2 pi, so the hits of
// n photons are binomial about n p_k; a SiPM pixel counts once per event.

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/pm_layout.h"
#include "optics/expected_photoelectrons.h"
#include "optics/photon_tracking.h"
#include "reconstruction/lrf_generation.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Hits of every PM for n photons from (x0, y0), events of `perEvent` photons each (the SiPM pixels
// are reset between events).
PmSignals traceFrom(RunState& s, double x0, double y0, int events, int perEvent, uint32_t seed) {
    PhotonTables t;
    PreparePhotonTables(s, t, false);
    PhotonEvent ev = MakePhotonEvent(s);
    s.rng.ResetToSeed(seed);
    PmSignals total;
    total.clear();
    for (int e = 0; e < events; ++e) {
        ResetPhotonEvent(t, ev);
        TracePhotons(t, ev, s.rng, x0, y0, perEvent);
        for (int k = 1; k <= s.pm.Count; ++k) total.Hits[k] += s.signals.Hits[k];
    }
    return total;
}

// The "4 PMTs" camera with the output window optically coupled to the photocathodes (no gas gap) and
// a steep angular response known to the reconstruction: the photocathode sees the refracted angle.
struct CoupledWindow : ::testing::Test {
    TestHost host;
    RunState s{host};
    void SetUp() override {
        s.settings.det.coPMTarrangement = kArrangement4;
        ApplyArrangement(s);
        ASSERT_EQ(s.pm.Count, 4);
        for (int k = 1; k <= s.pm.Count; ++k) s.pm.Active[k] = true;
        for (int i = 1; i <= kAngularPoints; ++i) {
            const double sinT = (i - 1) / 1000.0;
            s.optics.AngularTable[i] = 1.0 - 0.6 * sinT;
        }
        s.flags.AngularLoaded = true;
        s.settings.sim.cbApplyAngular = true;
        s.settings.sim.cbKnowsAngle = true;
        s.settings.sim.cbOutWin = true;
        s.settings.det.cbGap = false;
        s.settings.optics.eRefrIndex = {"1.5", 1.5};
        s.settings.sim.eEffDP = {"1", 1.0};
    }
};

// Bound: 5 binomial standard deviations, plus 0.5 % of the expectation for the 100 um cells of the
// integral, plus one for the rounding of the expected photoelectrons.
double hitBound(double expected, int n) {
    const double p = expected / n;
    return 5.0 * std::sqrt(n * p * (1.0 - p)) + 0.005 * expected + 1.0;
}

TEST_F(CoupledWindow, ExpectedPhotoelectronsMatchTheTracedPhotons) {
    const int n = 1000000;
    s.settings.sim.iNE = 2 * n;  // n photons go towards the PM plane
    for (const double dx : {0.0, 12000.0, 25000.0}) {
        const double x0 = s.pm.X[1] + dx, y0 = s.pm.Y[1];
        ExpectedPhotoelectronsAt(s, x0, y0);
        const PmSignals hits = traceFrom(s, x0, y0, 1, n, 7);
        for (int k = 1; k <= 4; ++k) {
            const double expected = s.pm.ExpectedPe[k];
            RecordProperty("pe_" + std::to_string(static_cast<int>(dx)) + "_" + std::to_string(k),
                           std::to_string(s.pm.ExpectedPe[k]) + " " + std::to_string(hits.Hits[k]));
            EXPECT_NEAR(hits.Hits[k], expected, hitBound(expected, n)) << "offset " << dx << " PM " << k;
        }
    }
}

TEST_F(CoupledWindow, LrfMatchesTheTracedPhotons) {
    const int n = 1000000;
    s.settings.sim.iNE = 2 * n;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{26000.0, 0}), GenerationOutcome::Done);
    for (const int bin : {0, 120, 250}) {
        const double x0 = s.pm.X[1] + 100.0 * bin, y0 = s.pm.Y[1];
        // The LRF takes pi as 3.14159.
        const double expected = s.lrf.CommonResponse[bin] * kPi5Decimals / kPi;
        const PmSignals hits = traceFrom(s, x0, y0, 1, n, 11);
        RecordProperty("lrf_" + std::to_string(bin),
                       std::to_string(expected) + " " + std::to_string(hits.Hits[1]));
        EXPECT_NEAR(hits.Hits[1], expected, hitBound(expected, n)) << "bin " << bin;
    }
}

// One square SiPM of 12 mm cut into 12 x 12 pixels of 1 mm at 16 mm from the source plane: the
// pixels are coarse so that where their centres lie shows clearly in the sum over them.
TEST(SipmLrf, FiredPixelsMatchTheTracedPhotons) {
    TestHost host;
    RunState s{host};
    auto& d = s.settings.det;
    d.coPMTarrangement = kArrangementNbyM;
    d.iNhor = d.iNvert = 1;
    d.iPMTd = 12000;
    d.cbPMTshape = 1;
    d.cbxPMsi = 1;
    d.iPixelsSide = 12;
    BuildArray(s.pm, s.settings.det);
    ASSERT_EQ(s.pm.Count, 1);
    ASSERT_EQ(s.pm.X[1], 0.0);
    s.pm.Active[1] = true;
    s.settings.sim.eEffDP = {"1", 1.0};
    const int perEvent = 1000;  // about 45 photons on the 144 pixels at 12 mm, 9 at 30 mm
    s.settings.sim.iNE = 2 * perEvent;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{30000.0, 0}), GenerationOutcome::Done);
    const double z = d.iPMTtoMS;
    for (const int bin : {120, 200, 300}) {
        const double perEventLrf = s.lrf.CommonResponse[bin];
        const int events = static_cast<int>(300000 / perEventLrf) + 1;  // some 300000 fired pixels
        const double expected = perEventLrf * events;
        const PmSignals hits = traceFrom(s, 100.0 * bin, 0.0, events, perEvent, 5);
        RecordProperty("sipm_" + std::to_string(bin),
                       std::to_string(perEventLrf) + " " + std::to_string(double(hits.Hits[1]) / events));
        // Fired pixels of an event are a sum of pixel coin tosses that exclude one another a little:
        // the variance is below the mean. The profile is read at the 100 um bin below the pixel's
        // distance rho, up to 100 um closer, which raises the light by up to 100 x 3 rho / (rho^2 + z^2).
        const double rho = 100.0 * bin;
        const double profileBins = 100.0 * 3.0 * rho / (rho * rho + z * z);
        EXPECT_NEAR(hits.Hits[1], expected, 5.0 * std::sqrt(expected) + profileBins * expected)
            << "bin " << bin;
    }
}

}  // namespace
}  // namespace zarp
