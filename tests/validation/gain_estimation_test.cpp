// Physics validation of the gain estimation from flood data: flood events over the "64 PMTs"
// (square) and "19 PMTs" (hexagonal) cameras, each PM's photoelectrons scaled by a known relative
// gain drawn in 0.7 - 1.3; each method must give the gains back. The RMS error of each method is
// recorded as a test property and printed.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "batch/flood.h"
#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "processing/gain_estimation.h"
#include "reconstruction/lrf_generation.h"
#include "reconstruction/lrf_store.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// A Poisson count of mean `mean`: by multiplication of uniforms for small means, from the normal
// approximation (rounded, at least 0) above 30, where it is good to well below the statistical
// scatter the estimation sees.
int32_t poisson(Rng& rng, double mean) {
    if (mean <= 0) return 0;
    if (mean > 30)
        return static_cast<int32_t>(std::max(0.0, std::round(rng.Gaussian(std::sqrt(mean), mean))));
    const double limit = std::exp(-mean);
    int32_t k = 0;
    double p = rng.Uniform();
    while (p > limit) ++k, p *= rng.Uniform();
    return k;
}

// A flood over the array: events spread uniformly over the area the array covers, the mean light
// of each PM from the camera's LRF (which matches the photons traced one by one through the optics),
// Poisson photoelectron counts, each PM's counts times its relative gain, written as experimental
// data. `photons` sets the light of an event.
struct GainFlood {
    TempDir dir;
    TestHost host;
    RunState s{host};
    std::vector<double> gains;  // by PM index 0..N-1
    ArrayGeometry geometry;

    GainFlood(int arrangement, int events, int32_t photons, uint32_t seed) {
        s.ProgramDir = dir.str();
        s.settings.det.coPMTarrangement = arrangement;
        ApplyArrangement(s);
        updateArrayForRedraw(s);
        s.settings.det.lbActiveMode = 1;  // every PM sees every event
        SelectActive(s.pm, s.settings.det, 0, 0);
        s.settings.sim.iNE = photons;
        EXPECT_EQ(GenerateResponse(s, false), GenerationOutcome::Done);
        const LrfLookup k = PrepareLookup(s, reconstructionFactors(s));
        const int n = s.pm.Count;

        s.rng.ResetToSeed(seed);
        gains.resize(n);
        for (double& g : gains) g = 0.7 + 0.6 * s.rng.Uniform();
        const FloodArea area = arrayFloodArea(s.pm, s.settings.det.PmHalfSize());
        std::string text = floodExperimentalHeader(n, false);
        PmSignals sg;
        for (int e = 0; e < events; ++e) {
            const double x = area.x0 + s.rng.Uniform() * (area.x1 - area.x0);
            const double y = area.y0 + s.rng.Uniform() * (area.y1 - area.y0);
            for (int i = 1; i <= n; ++i)
                sg.Hits[i] = s.pm.Active[i]
                                 ? poisson(s.rng, ExpectedSignal(k, i, x, y, 1.0, LookupKind::Interpolated1D))
                                 : 0;
            text += floodExperimentalLine(sg, gains, false, 1.0);
        }
        dir.write("flood.dat", text);
        s.eventSet.FileName = (dir.path() / "flood.dat").string();
        s.eventSet.HeaderLines = 1;
        s.eventSet.EventCount = events;
        geometry = EvaluateArrayGeometry(s.pm, s.settings.exp.eTolerance.value);
    }

    // The largest signal of each PM as its cut-off, as the user sets them from the signal histograms.
    void cutOffsAtLargestSignals() {
        for (int i = 1; i <= s.pm.Count; ++i) s.pm.CutOff[i] = 0;
        EventPass p(s.eventSet, s.pm.Count, {1, s.eventSet.EventCount}, false);
        EXPECT_TRUE(p.open());
        while (p.next())
            for (int i = 1; i <= s.pm.Count; ++i)
                s.pm.CutOff[i] = std::max(s.pm.CutOff[i], p.event().Signal[i]);
        s.settings.exp.cbEnableCutOffs = true;
    }

    // RMS of the relative error of the estimated gains, both scaled to a mean of 1.
    double rmsError(const GainSettings& g, const GainMarks& marks, std::string& log) {
        std::vector<TOneEvent> none;
        GainInputs in{s.eventSet, s.pm,  s.settings.exp, s.settings.filters, g, marks, none,
                      false,      false, geometry.step,  geometry.symmetry};
        const GainResult r = EstimateGains(in, host);
        log = r.log;
        EXPECT_EQ(r.outcome, GainOutcome::Done) << (host.messages.empty() ? "" : host.messages.back());
        // Over the active PMs (the others are pinned to 1).
        double me = 0, mt = 0;
        int n = 0;
        for (int i = 1; i <= s.pm.Count; ++i)
            if (s.pm.Active[i]) me += r.gains[i], mt += gains[i - 1], ++n;
        me /= n, mt /= n;
        double sq = 0;
        for (int i = 1; i <= s.pm.Count; ++i) {
            if (!s.pm.Active[i]) continue;
            const double d = (r.gains[i] / me) / (gains[i - 1] / mt) - 1.0;
            sq += d * d;
        }
        return std::sqrt(sq / n);
    }
};

void report(const char* name, double rms) {
    ::testing::Test::RecordProperty(name, std::to_string(rms));
    std::printf("%s RMS error %.2f %%\n", name, 100 * rms);
}

TEST(GainEstimationValidation, SquareArrayOf64Pmts) {
    GainFlood f(kArrangement64, 6000, 150000, 777);
    ASSERT_EQ(f.geometry.symmetry, 1);
    f.cutOffsAtLargestSignals();
    GainMarks marks;
    for (int i = 1; i <= f.s.pm.Count; ++i) marks.central[i] = CentralMark::Central;
    std::string log;

    GainSettings one;
    one.cbUseAllCutOffs = one.cbUseStatisticsOfAll = true;
    one.cbShowOnGraph = false;
    const double e1 = f.rmsError(one, marks, log);
    report("cut_offs_of_all", e1);
    EXPECT_LE(e1, 0.10);

    GainSettings two;
    two.cbUsePartCutOffs = two.cbSecondReplaceCutOffByStat = true;
    two.eFractionForPartial.value = 5;
    two.cbShowOnGraph = false;
    const double e2 = f.rmsError(two, marks, log);
    report("central_pms", e2);
    EXPECT_LE(e2, 0.10);

    // Zones of a twentieth of the cut-off, the brightest 40 % of each kept: about 15 events per set
    // in front of its centre.
    GainSettings three;
    three.cbUseQuartets = true;
    three.iBins = 20;
    three.eFractionZone.value = 40;
    three.cbShowOnGraph = false;
    const double e3 = f.rmsError(three, marks, log);
    report("sets_of_four", e3);
    EXPECT_LE(e3, 0.05) << log;
    EXPECT_TRUE(f.host.messages.empty()) << f.host.messages.front();
}

TEST(GainEstimationValidation, HexagonalArrayOf19Pmts) {
    GainFlood f(kArrangement19, 3000, 150000, 4711);
    ASSERT_EQ(f.geometry.symmetry, 2);
    f.cutOffsAtLargestSignals();
    GainMarks marks;
    for (int i = 1; i <= f.s.pm.Count; ++i) marks.central[i] = CentralMark::Central;
    std::string log;

    GainSettings one;
    one.cbUseAllCutOffs = one.cbUseStatisticsOfAll = true;
    one.cbShowOnGraph = false;
    const double e1 = f.rmsError(one, marks, log);
    report("cut_offs_of_all", e1);
    EXPECT_LE(e1, 0.10);

    GainSettings two;
    two.cbUsePartCutOffs = two.cbSecondReplaceCutOffByStat = true;
    two.eFractionForPartial.value = 5;
    two.cbShowOnGraph = false;
    const double e2 = f.rmsError(two, marks, log);
    report("central_pms", e2);
    EXPECT_LE(e2, 0.10);

    // A rhombus relates only the two PMs of each diagonal, and the events its selection keeps lean
    // towards the brighter members: the error stays near 12 % however many events there are
    // (3000 and 8000 events give the same), so the bound is 15 %.
    GainSettings three;
    three.cbUseQuartets = true;
    three.iBins = 10;
    three.eFractionZone.value = 60;
    three.cbShowOnGraph = false;
    const double e3 = f.rmsError(three, marks, log);
    report("sets_of_four", e3);
    EXPECT_LE(e3, 0.15) << log;
}

}  // namespace
}  // namespace zarp
