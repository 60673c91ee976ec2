// LRF generation from the optical model: the span rules, extension, the element grid, agreement with
// the expected photoelectrons, the 2D sector, SiPMs, thread independence and "Stop".

#include "reconstruction/lrf_generation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/pm_layout.h"
#include "optics/expected_photoelectrons.h"
#include "reconstruction/lrf_generation_kernels.h"
#include "reconstruction/lrf_store.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/lrf_commands.h"
#include "support/simd_levels.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Presses "Stop" at the given processEvents call.
class StoppingHost : public TestHost {
public:
    RunState* state = nullptr;
    int stopAt = 1;
    void processEvents() override {
        TestHost::processEvents();
        if (state && processEventsCalls == stopAt) state->lrf.GenerationStopRequested = true;
    }
};

class Generation : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    GenerationRequest oneThread() {
        GenerationRequest r;
        r.threads = 1;
        return r;
    }
    void arrangement(int a) {
        s.settings.det.coPMTarrangement = a;
        ApplyArrangement(s);
    }
    // A single PM at the centre: its LRF is the expected photoelectrons of a source at the offset.
    void singlePm() {
        s.pm.Count = 1;
        s.pm.X[1] = s.pm.Y[1] = 0;
        s.pm.Active[1] = true;
    }
};

// The generations whose values the inner loop's form decides, on every SIMD level.
class GenerationOnEveryLevel : public OnEverySimdLevel<Generation> {};
ZARP_TEST_EVERY_SIMD_LEVEL(GenerationOnEveryLevel);

// The inner loop of the level against the sum in long double: every length (the vector bodies and
// each tail), start and magnitude of t, within the few roundings of the Newton steps and the sums.
class RowSumOnEveryLevel : public EverySimdLevel {};
ZARP_TEST_EVERY_SIMD_LEVEL(RowSumOnEveryLevel);

TEST_P(RowSumOnEveryLevel, SumsEveryElementOnceToFullPrecision) {
    const RowSumFn rowSum = rowSumFor(GetParam());
#if defined(__x86_64__)
    if (GetParam() == SimdLevel::Avx2) {
        EXPECT_EQ(rowSum == rowSumAvx2, cpuFeatures().fma);
    }
#endif
    std::vector<double> a(40);
    for (size_t i = 0; i < a.size(); ++i) a[i] = 1e6 * (1.0 + 0.37 * i + 0.011 * i * i);
    for (double c : {2.56e8, 1.0, 7.3e11})
        for (int lo = 0; lo < 4; ++lo)
            for (int hi = lo - 1; hi < lo + 21; ++hi) {
                long double want = 0;
                for (int i = lo; i <= hi; ++i) {
                    const long double t = static_cast<long double>(a[i]) + c;
                    want += 1 / (t * std::sqrt(t));
                }
                const double got = rowSum(a.data(), lo, hi, c);
                if (hi < lo) {
                    EXPECT_EQ(got, 0.0);
                    continue;
                }
                EXPECT_NEAR(got, static_cast<double>(want), 4e-15 * static_cast<double>(want))
                    << "c " << c << " lo " << lo << " hi " << hi;
            }
}

TEST_F(Generation, SpanRules) {
    arrangement(kArrangement4);
    // "All PMs": the largest PM distance plus 1.5 PM sizes.
    EXPECT_EQ(GenerationSpanBins(s, false), roundToInt((39000 * std::sqrt(2.0) + 1.5 * 36000) / 100));
    // The LRF span field.
    EXPECT_EQ(GenerationSpanBins(s, false, 40000.0), 400);
    EXPECT_EQ(GenerationSpanBins(s, false, 1e9), 4000);
    // "Active rings": search zone 8000, pitch 30000, one ring.
    s.settings.det.lbActiveMode = 0;
    s.settings.det.iOFFPMT = 30000;
    s.settings.det.iNumRings = 1;
    s.settings.alg.seSearchZone = 8000;
    EXPECT_EQ(GenerationSpanBins(s, false), 983);
    // Extension: by 1.2, never beyond 4000.
    s.lrf.ResponseMaxIndex = 100;
    EXPECT_EQ(GenerationSpanBins(s, true), 120);
    s.lrf.ResponseMaxIndex = 3500;
    EXPECT_EQ(GenerationSpanBins(s, true), 4000);
    s.lrf.ResponseMaxIndex = 4000;
    EXPECT_EQ(GenerationSpanBins(s, true), 4000);
}

TEST_P(GenerationOnEveryLevel, OneDimensionalLrfIsTheExpectedPhotoelectronsOfTheOffset) {
    singlePm();
    ASSERT_EQ(GenerateResponse(s, false, oneThread()), GenerationOutcome::Done);
    EXPECT_TRUE(s.flags.LrfReady);
    const int span = s.lrf.ResponseMaxIndex;
    EXPECT_EQ(span, roundToInt(1.5 * 36000 / 100));
    EXPECT_EQ(s.view.lrfLengthText, std::to_string(span * 100));
    ASSERT_EQ(s.lrf.Memo1.size(), 1u);
    EXPECT_EQ(s.lrf.Memo1[0], "Response data calculated up to " + std::to_string(span * 100) + " um");
    const SolidAngleOptions o = expectedPeOptions(s);
    for (int k : {0, 1, 37, 180, 250, span}) {
        // The LRF uses pi = 3.14159, the expected photoelectrons pi = 3.1416 and a rounding.
        const double lrf = s.lrf.CommonResponse[k];
        const int32_t pe = ExpectedPeOfPm(s, o, 1, 100.0 * k, 0.0);
        EXPECT_NEAR(lrf * kPi5Decimals / kPi4Decimals, pe, 0.5 + 1e-9) << k;
        EXPECT_DOUBLE_EQ(s.lrf.ResponseSigma[k], roundToReal48(std::sqrt(lrf))) << k;
    }
    // A point below the centre of a round PM of radius 18 mm at 16 mm: the solid angle over 4 pi.
    const double omega = 2 * kPi * (1 - 16000 / std::hypot(16000.0, 18000.0));
    EXPECT_NEAR(s.lrf.CommonResponse[0], 250000 * 0.05 * omega / (4 * kPi5Decimals),
                0.002 * s.lrf.CommonResponse[0]);
    // Strictly positive over the span, decreasing with distance.
    for (int k = 1; k <= span; ++k) EXPECT_LT(s.lrf.CommonResponse[k], s.lrf.CommonResponse[k - 1]) << k;
    EXPECT_EQ(s.lrf.CommonResponse[span + 1], 0.0);
}

TEST_F(Generation, ExtensionComputesOnlyTheNewBins) {
    singlePm();
    s.lrf.ResponseMaxIndex = 100;
    for (int i = 0; i <= 100; ++i) s.lrf.CommonResponse.set(i, -1.0);  // markers
    ASSERT_EQ(GenerateResponse(s, true, oneThread()), GenerationOutcome::Done);
    EXPECT_EQ(s.lrf.ResponseMaxIndex, 120);
    EXPECT_EQ(s.lrf.Memo1.size(), 1u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(s.lrf.CommonResponse[i], -1.0) << i;
    for (int i = 100; i <= 120; ++i) EXPECT_GT(s.lrf.CommonResponse[i], 0.0) << i;
    EXPECT_EQ(s.lrf.CommonResponse[121], 0.0);
    // The memo before the end named the range.
    s.lrf.ResponseMaxIndex = 3500;
    s.settings.alg.iAreaStep = 3000;  // coarse: only the span matters here
    ASSERT_EQ(GenerateResponse(s, true, oneThread()), GenerationOutcome::Done);
    EXPECT_EQ(s.lrf.ResponseMaxIndex, 4000);
}

TEST_F(Generation, AreaStepAboveTheRadiusLeavesOneElement) {
    singlePm();
    s.settings.alg.iAreaStep = 10000;
    s.settings.det.iPMTd = 8000;  // R = 4000, R / step rounds to 0
    const ElementGrid g = elementGridFor(s);
    EXPECT_EQ(g.n, 0);
    EXPECT_DOUBLE_EQ(g.h, 4000 / 0.49);
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{40000.0, 1}), GenerationOutcome::Done);
    for (int k : {0, 10, 400}) {
        const double d = std::hypot(100.0 * k, 16000.0);
        const double w = g.h * g.h * 16000 / (d * d * d);
        EXPECT_NEAR(s.lrf.CommonResponse[k], w * 250000 * 0.05 / (4 * kPi5Decimals),
                    1e-9 * s.lrf.CommonResponse[k])
            << k;
    }
}

// With the output window the LRF integrates over cells of the window entry plane whose side is the
// rounded element side of the area step: the 100 um cells of the expected photoelectrons at the
// default step, a single cell above the PM centre when the step exceeds the PM radius.
TEST_F(Generation, AreaStepSetsTheCellsOfTheRefractionIntegral) {
    singlePm();
    s.settings.sim.cbOutWin = true;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{10000.0, 1}), GenerationOutcome::Done);
    const double scale = 250000 * 0.05 / (4 * kPi5Decimals);
    const SolidAngleOptions o = expectedPeOptions(s);
    for (int k : {0, 1, 37, 100})
        EXPECT_NEAR(s.lrf.CommonResponse[k], RefractionSolidAngle(o, 100.0 * k, 0.0) * scale,
                    1e-11 * s.lrf.CommonResponse[k])
            << k;

    s.settings.alg.iAreaStep = 10000;
    s.settings.det.iPMTd = 8000;  // R = 4000: one element of side round(4000 / 0.49) = 8163
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{10000.0, 1}), GenerationOutcome::Done);
    const double H = 16000 - 5000, side = 8163;
    for (int k : {0, 10, 30}) {
        // The ray through the one cell bends towards the normal and lands well inside the PM.
        const double C = std::hypot(100.0 * k, H);
        EXPECT_NEAR(s.lrf.CommonResponse[k], H * side * side / (C * C * C) * scale,
                    1e-11 * s.lrf.CommonResponse[k])
            << k;
    }
}

TEST_P(GenerationOnEveryLevel, ResultsDoNotDependOnTheNumberOfThreads) {
    singlePm();
    ASSERT_EQ(GenerateResponse(s, false, oneThread()), GenerationOutcome::Done);
    const TResponse one = s.lrf.CommonResponse;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{std::nullopt, 5}), GenerationOutcome::Done);
    for (int i = 0; i <= kResponseLastBin; ++i) ASSERT_EQ(s.lrf.CommonResponse[i], one[i]) << i;

    s.settings.det.cbPMTshape = 1;
    s.settings.alg.cbForce2Dresponse = true;
    s.settings.alg.iAreaStep = 1000;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{6000.0, 1}), GenerationOutcome::Done);
    const auto table = s.lrf.Response2D;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{6000.0, 3}), GenerationOutcome::Done);
    EXPECT_TRUE(table == s.lrf.Response2D);
}

TEST_P(GenerationOnEveryLevel, TwoDimensionalSectorAgreesWithTheRadialLrfOnItsAxis) {
    singlePm();
    s.settings.alg.iAreaStep = 500;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{20000.0, 1}), GenerationOutcome::Done);
    const TResponse radial = s.lrf.CommonResponse;
    s.settings.alg.cbForce2Dresponse = true;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{20000.0, 1}), GenerationOutcome::Done);
    EXPECT_TRUE(s.lrf.Mode2D);
    for (int i = 0; i <= 200; ++i) EXPECT_DOUBLE_EQ(s.lrf.at2D(0, i), radial[i]) << i;
    // A round PM is isotropic: along the diagonal the same distance gives the same value (a few
    // parts in 1e4 from the square element grid).
    const double diag = s.lrf.at2D(100, 100);
    const double radialAt = radial[141] + (radial[142] - radial[141]) * (100 * std::sqrt(2.0) - 141);
    EXPECT_NEAR(diag, radialAt, 1e-3 * radialAt);
    // Only the sector's cells are computed: the last row of the 45-degree sector is round(0.7071 x 200).
    EXPECT_GT(s.lrf.at2D(141, 141), 0.0);
    EXPECT_EQ(s.lrf.at2D(142, 150), 0.0);
    EXPECT_EQ(responseModeText(s.lrf, 0), "2D-response, 45degrees elementary sector");
    EXPECT_EQ(responseModeText(s.lrf, 2), "2D-response, 30degrees elementary sector");
}

TEST_F(Generation, HexagonalPmsUseTheThirtyDegreeSector) {
    singlePm();
    s.settings.det.cbPMTshape = 2;
    s.settings.alg.iAreaStep = 1000;
    s.settings.alg.cbForce2Dresponse = true;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{20000.0, 1}), GenerationOutcome::Done);
    EXPECT_GT(s.lrf.at2D(100, 173), 0.0);  // 30 degrees at the edge of the span
    EXPECT_EQ(s.lrf.at2D(101, 180), 0.0);  // rows stop at round(0.5 x 200)
    // The lookups by coordinates and by angle agree in the sector.
    const LrfLookup k = PrepareLookup(s, {});
    EXPECT_EQ(ExpectedSignal(k, 1, 3000, 1000, 1.0, LookupKind::Coords2D),
              ExpectedSignal(k, 1, 3000, 1000, 1.0, LookupKind::Angle2D));
}

TEST_F(Generation, StopKeepsTheCompleteBinsAndTheReadyFlag) {
    StoppingHost stopping;
    RunState t{stopping};
    stopping.state = &t;
    stopping.stopAt = 3;  // after 30 bins
    t.pm.Count = 1;
    t.pm.Active[1] = true;
    t.flags.LrfReady = false;
    ASSERT_EQ(GenerateResponse(t, false, oneThread()), GenerationOutcome::Stopped);
    EXPECT_FALSE(t.flags.LrfReady);
    EXPECT_EQ(t.lrf.ResponseMaxIndex, 29);
    EXPECT_GT(t.lrf.CommonResponse[29], 0.0);
    EXPECT_EQ(t.lrf.CommonResponse[30], 0.0);
    EXPECT_EQ(t.lrf.GenerationProgress, 0);
    // Stopping an extension keeps the old span plus what was completed; the flag stays set.
    t.flags.LrfReady = true;
    stopping.processEventsCalls = 0;
    stopping.stopAt = 1;
    t.lrf.ResponseMaxIndex = 100;
    ASSERT_EQ(GenerateResponse(t, true, oneThread()), GenerationOutcome::Stopped);
    EXPECT_TRUE(t.flags.LrfReady);
    EXPECT_EQ(t.lrf.ResponseMaxIndex, 109);
}

TEST_F(Generation, StopInTwoDimensionsKeepsThePreviousSpan) {
    StoppingHost stopping;
    RunState t{stopping};
    stopping.state = &t;
    t.pm.Count = 1;
    t.pm.Active[1] = true;
    t.settings.alg.iAreaStep = 3000;
    t.settings.alg.cbForce2Dresponse = true;
    stopping.stopAt = 1000000;
    ASSERT_EQ(GenerateResponse(t, false, GenerationRequest{5000.0, 1}), GenerationOutcome::Done);
    const double kept = t.lrf.at2D(10, 40);
    stopping.processEventsCalls = 0;
    stopping.stopAt = 2;  // after 100 cells
    ASSERT_EQ(GenerateResponse(t, false, GenerationRequest{20000.0, 1}), GenerationOutcome::Stopped);
    EXPECT_EQ(t.lrf.ResponseMaxIndex, 50);  // the cells of the old span were made for these settings
    EXPECT_EQ(t.lrf.at2D(10, 40), kept);
    EXPECT_TRUE(t.flags.LrfReady);
}

TEST_F(Generation, TheCommandBracketsTheRun) {
    singlePm();
    s.settings.alg.iAreaStep = 2000;
    EXPECT_EQ(GenerateLrfCommand(s, 1), GenerationOutcome::Done);
    ASSERT_EQ(host.bracket.size(), 2u);
    EXPECT_TRUE(host.bracket[0]);
    EXPECT_FALSE(host.bracket[1]);
    EXPECT_FALSE(s.flags.RunInProgress);
    EXPECT_TRUE(s.flags.LrfReady);
}

TEST_F(Generation, SipmLrfCountsFiredPixels) {
    singlePm();
    s.settings.det.cbxPMsi = 1;
    s.settings.det.cbPMTshape = 1;
    s.settings.det.iPixelsSide = 20;
    s.settings.det.iPMTd = 6000;
    s.settings.sim.iNE = 25000;  // about 0.035 photoelectrons per pixel at the centre
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{10000.0, 1}), GenerationOutcome::Done);
    // Few photons per pixel: fired pixels ~ photoelectrons, i.e. close to the PMT integral of the
    // same square (within the pixel-grid discretisation of a few per cent).
    const double sipm = s.lrf.CommonResponse[0];
    s.settings.det.cbxPMsi = 0;
    s.settings.alg.iAreaStep = 100;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{10000.0, 1}), GenerationOutcome::Done);
    const double pmt = s.lrf.CommonResponse[0];
    EXPECT_NEAR(sipm, pmt, 0.03 * pmt);
    EXPECT_LT(sipm, pmt);    // two photons in one pixel fire it once
    EXPECT_LT(sipm, 400.0);  // never more than the pixels
    // Dark counts fire pixels with no light at all.
    s.settings.det.cbxPMsi = 1;
    s.settings.det.edarkCountProbability = TextValue{"0.5", 0.5};
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{10000.0, 1}), GenerationOutcome::Done);
    EXPECT_GT(s.lrf.CommonResponse[100], 0.5 * 400 - 1);
}

TEST_F(Generation, SipmWithTheOutputWindowSeesTheRefractedSolidAngle) {
    singlePm();
    s.settings.det.cbxPMsi = 1;
    s.settings.det.cbPMTshape = 1;
    s.settings.det.iPixelsSide = 20;
    s.settings.det.iPMTd = 6000;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{30000.0, 1}), GenerationOutcome::Done);
    const TResponse direct = s.lrf.CommonResponse;
    s.settings.sim.cbOutWin = true;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{30000.0, 1}), GenerationOutcome::Done);
    // Straight below, the window brings the image of the source closer: more light; far away the
    // refraction bends rays towards the normal and the tail falls faster.
    EXPECT_GT(s.lrf.CommonResponse[0], direct[0]);
    EXPECT_LT(s.lrf.CommonResponse[300] / s.lrf.CommonResponse[0], direct[300] / direct[0]);
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace zarp
