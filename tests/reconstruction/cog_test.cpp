// Centre of gravity: simulated and loaded events, the stretch, the CoG energy, the choice of method
// and the automatic stretch evaluation for every array kind.

#include "reconstruction/cog.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "reconstruction/lrf_generation.h"
#include "reconstruction/lrf_store.h"
#include "session/alg_fields.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/main_fields.h"
#include "session/reconstruction_runs.h"
#include "session/simulation_commands.h"
#include "support/test_host.h"

namespace zarp {
namespace {

class Cog : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    void arrangement(int a) {
        s.settings.det.coPMTarrangement = a;
        ApplyArrangement(s);
        SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    }
    // The stretch evaluation at the state's source with its iNN.
    StretchEvaluation stretch() {
        const auto& sim = s.settings.sim;
        return {s.pm,    s.settings.det, s.settings.alg, s.view, s.flags.StretchReady,
                sim.iSH, sim.iSV,        sim.iNN};
    }
};

TEST_F(Cog, SinglePmWithSignalGivesItsCentre) {
    arrangement(kArrangement9);
    s.signals.Hits[4] = 37;
    const CogPoint c = CenterOfGravity(s);
    EXPECT_DOUBLE_EQ(c.x, s.pm.X[4]);
    EXPECT_DOUBLE_EQ(c.y, s.pm.Y[4]);
    EXPECT_DOUBLE_EQ(c.sum, 37.0);
    // No signal: the main PM, here the central one at (0, 0).
    s.signals.Hits[4] = 0;
    const CogPoint none = CenterOfGravity(s);
    EXPECT_EQ(none.x, 0.0);
    EXPECT_EQ(none.y, 0.0);
    EXPECT_EQ(none.sum, 1.0);
}

// The reconstruction's CoG and the event chain's are one: the same point for the same signals, and
// without signal the main PM's centre (off the detector centre on "4 PMTs"), not (0, 0).
TEST_F(Cog, ReconstructionAndEventChainAgree) {
    arrangement(kArrangement4);
    s.settings.sim.iSH = 7000;
    s.settings.sim.iSV = -3000;
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    EventSetup setup;
    PrepareEventSetup(s, setup, true);
    const int hits[][4] = {{0, 0, 0, 0}, {120, 30, 7, 55}, {0, 0, 9, 0}};
    for (const auto& h : hits) {
        for (int k = 1; k <= 4; ++k) s.signals.Hits[k] = h[k - 1];
        const CogPoint a = CenterOfGravity(s), b = EventCoG(s, setup, s.signals);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.sum, b.sum);
    }
    s.signals.clear();
    const CogPoint none = CenterOfGravity(s);
    EXPECT_EQ(none.x, s.pm.X[s.pm.MainPm]);
    EXPECT_EQ(none.y, s.pm.Y[s.pm.MainPm]);
    EXPECT_NE(none.x, 0.0);
}

TEST_F(Cog, KnownFactorsWeighTheSignals) {
    arrangement(kArrangement4);
    for (int k = 1; k <= 4; ++k) s.signals.Hits[k] = 100;
    s.pm.Gain[1] = 3.0;
    s.signals.Hits[1] = 300;  // PM 1 amplifies three times; the reconstruction knows it
    s.settings.sim.cbuseGains = true;
    s.settings.sim.cbKnowsGains = true;
    const CogPoint c = CenterOfGravity(s);
    EXPECT_NEAR(c.x, 0.0, 1e-9);
    EXPECT_NEAR(c.y, 0.0, 1e-9);
    // The single-photoelectron spectrum: the real amplitudes are weighed.
    s.settings.sim.cbUsePHS = true;
    s.signals.Amplitude[2] = 1.0;
    EXPECT_DOUBLE_EQ(CenterOfGravity(s).x, s.pm.X[2]);
    // A zero gain counts as 1e-10 rather than dividing by zero.
    s.pm.Gain[3] = 0.0;
    EXPECT_DOUBLE_EQ(KnownFactor(s, 3), 1e-10);
}

TEST_F(Cog, StretchScalesTheOffsetFromTheOrigin) {
    arrangement(kArrangement9);
    s.signals.Hits[1] = 10;
    s.signals.Hits[5] = 30;
    const CogPoint c = CenterOfGravity(s);
    double x = c.x, y = c.y;
    StretchPoint(s, 1.0, 1.0, x, y);  // stretch 1 with origin (0, 0): the plain CoG
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    // "Active rings": the main PM is the origin, so a stretch of 2 doubles the offset from it.
    s.settings.det.lbActiveMode = 0;
    s.settings.sim.iSH = 28000;
    s.settings.sim.iSV = 28000;
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    const int main = s.pm.MainPm;
    ASSERT_NE(main, 0);
    s.signals.clear();
    s.signals.Hits[main] = 3;
    s.signals.Hits[5] = 1;
    ASSERT_TRUE(s.pm.Active[5]);
    const CogPoint r = CenterOfGravity(s);
    double sx = r.x, sy = r.y;
    StretchPoint(s, 2.0, 2.0, sx, sy);
    EXPECT_DOUBLE_EQ(sx - s.pm.MainPmX, 2 * (r.x - s.pm.MainPmX));
    EXPECT_DOUBLE_EQ(sy - s.pm.MainPmY, 2 * (r.y - s.pm.MainPmY));
    EXPECT_NE(sx, 2 * r.x);
    const RecResult rec = [&] {
        s.settings.alg.eStrechX = TextValue{"2", 2.0};
        s.settings.alg.eStrechY = TextValue{"2", 2.0};
        return ReconstructCoG(s, kStretchedCoG);
    }();
    EXPECT_DOUBLE_EQ(rec.x, sx);
    EXPECT_EQ(rec.status, 0);
    EXPECT_DOUBLE_EQ(ReconstructCoG(s, kCenterOfGravity).x, r.x);  // plain CoG ignores the factors
}

TEST_F(Cog, LoadedEventsAreAlwaysStretched) {
    arrangement(kArrangement4);
    double signal[kMaxPms + 1] = {};
    double gain[kMaxPms + 1] = {};
    for (int k = 1; k <= 4; ++k) gain[k] = 1.0;
    signal[1] = 100;
    signal[2] = 300;
    gain[2] = 3.0;
    const CogPoint c = LoadedEventCoG(s.pm, signal, gain, 1.5, 0.5);
    EXPECT_DOUBLE_EQ(c.x, 1.5 * (s.pm.X[1] + s.pm.X[2]) / 2);
    EXPECT_DOUBLE_EQ(c.y, 0.5 * (s.pm.Y[1] + s.pm.Y[2]) / 2);
    double unit[kMaxPms + 1] = {0, 1, 1, 1, 1};
    const CogPoint none = LoadedEventCoG(s.pm, unit, nullptr, 2, 2);  // symmetric light, no gains
    EXPECT_NEAR(none.x, 0.0, 1e-9);
}

TEST_F(Cog, EnergyIsTheLightOverTheLrfSum) {
    arrangement(kArrangement4);
    s.settings.alg.iAreaStep = 1000;
    s.settings.sim.cbReconstructEnenrgy = true;
    // The signals an event at (5000, -3000) of twice the nominal light gives on average.
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{std::nullopt, 1}), GenerationOutcome::Done);
    const LrfLookup k = PrepareLookup(s, {});
    for (int i = 1; i <= 4; ++i)
        s.signals.Hits[i] = static_cast<int32_t>(
            std::lround(2 * ExpectedSignal(k, i, 5000, -3000, 1.0, LookupKind::Interpolated1D)));
    const RecResult r = ReconstructCoG(s, kCenterOfGravity);
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(r.energyFactor, 2.0, 0.02);
    EXPECT_EQ(r.energy, std::llround(250000 * r.energyFactor));
    // Without a ready LRF it is generated first.
    s.flags.LrfReady = false;
    EXPECT_EQ(ReconstructCoG(s, kCenterOfGravity).energy, r.energy);
    EXPECT_TRUE(s.flags.LrfReady);
}

TEST_F(Cog, EnergyBeyondTheSpanLengthensTheLrf) {
    arrangement(kArrangement4);
    s.settings.alg.iAreaStep = 2000;
    ASSERT_EQ(GenerateResponse(s, false, GenerationRequest{20000.0, 1}), GenerationOutcome::Done);
    RecResult r;
    r.x = 30000;  // the far PMs are 40 to 60 mm away
    ASSERT_TRUE(CogEnergy(s, r, 1000));
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(s.lrf.ResponseMaxIndex, 200);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(Cog, MethodChoiceRules) {
    s.lrf.Mode2D = true;
    s.settings.alg.cbForce2Dresponse = true;
    s.settings.alg.cbForce1Dresponse = false;
    s.flags.LrfReady = true;
    s.settings.alg.cbAutomaticStrech = true;
    const MethodChoice c = SelectMethod(s, kLeastSquares);
    EXPECT_EQ(c.message, "This algorithm cannot be used with 2D response mode! Switching to 1D mode");
    EXPECT_TRUE(c.openAlgWindow);
    EXPECT_FALSE(s.lrf.Mode2D);
    EXPECT_TRUE(s.settings.alg.cbForce1Dresponse);
    EXPECT_FALSE(s.flags.LrfReady);
    EXPECT_EQ(s.settings.sim.coAlgorithmSelector, kLeastSquares);
    EXPECT_FALSE(s.settings.alg.cbAutomaticStrech);
    EXPECT_FALSE(EvaluateReconstructionEnabled(s));
    EXPECT_FALSE(AutomaticStretchEnabled(s));
    EXPECT_TRUE(SelectMethod(s, kStretchedCoG).message.empty());
    EXPECT_TRUE(EvaluateReconstructionEnabled(s));
    EXPECT_TRUE(AutomaticStretchEnabled(s));
    // Double-click cycles through the four methods.
    EXPECT_EQ(NextMethod(kCenterOfGravity), kMaximumLikelihood);
    EXPECT_EQ(NextMethod(kLeastSquares), kCenterOfGravity);
}

TEST_F(Cog, StretchFields) {
    s.settings.sim.coAlgorithmSelector = kStretchedCoG;
    s.flags.StretchReady = true;
    CommitOutcome o = CommitAlgField(s, "eStrechX", "1.25");
    EXPECT_EQ(o.text, "1.25");
    EXPECT_TRUE(o.message.empty());
    EXPECT_DOUBLE_EQ(s.settings.alg.eStrechX.value, 1.25);
    EXPECT_FALSE(s.flags.StretchReady);  // edited while Stretched CoG is selected
    for (const char* bad : {"0.005", "abc", ""}) {
        o = CommitAlgField(s, "eStrechY", bad);
        EXPECT_EQ(o.message, "Ivalid input in \"Strech in Y\". Setting to 1") << bad;
        EXPECT_EQ(o.text, "1");
    }
    EXPECT_EQ(CommitAlgField(s, "eStrechX", "x").message, "Ivalid input in \"Strech in X\". Setting to 1");
}

// A scripted event chain: the CoG of an event at (x, y) is pulled towards `centre` by `shrink`.
struct Shrinking {
    double shrinkX = 0.8, shrinkY = 0.7;
    double cx = 0.0, cy = 0.0;
    int events = 0;
    std::vector<std::pair<int32_t, int32_t>> sources;
    SilentCogEvent fn() {
        return [this](double sx, double sy, double& x, double& y) {
            const std::pair<int32_t, int32_t> at(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
            if (events++ == 0 || sources.back() != at) sources.push_back(at);
            x = cx + shrinkX * (sx - cx);
            y = cy + shrinkY * (sy - cy);
            return true;
        };
    }
};

struct StretchCase {
    const char* name;
    int arrangement;
    int activeMode;  // 0 "Active rings", 1 "All PMs"
    int cellType;    // larger arrays: 0 square, 1 hexagonal
    std::vector<std::pair<int32_t, int32_t>> sources;
};

class AutomaticStretch : public Cog, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(AutomaticStretch, RunsAtTheReferencePositionsAndRestoresTheSource) {
    const StretchCase& c = GetParam();
    arrangement(c.arrangement);
    s.settings.det.lbActiveMode = c.activeMode;
    if (c.arrangement == kArrangementNbyM) {
        s.settings.det.lbCellType = c.cellType;
        s.settings.det.iNhor = 5;
        s.settings.det.iNvert = 4;
        s.settings.det.iOFFPMT = 30000;
        s.settings.det.iPMTd = 28000;
        BuildArray(s.pm, s.settings.det);
    }
    s.settings.sim.iSH = 123;
    s.settings.sim.iSV = -45;
    s.settings.sim.iNN = 10;
    Shrinking chain;
    if (c.activeMode == 0 && s.pm.Count > 9) {
        const int ref = nearestPm(s.pm, 0, 0);
        chain.cx = s.pm.X[ref];
        chain.cy = s.pm.Y[ref];
    }
    std::vector<int> progress;
    ASSERT_TRUE(EvaluateStretch(stretch(), chain.fn(), [&](int p) { progress.push_back(p); }));
    EXPECT_EQ(chain.sources, c.sources);
    EXPECT_EQ(chain.events, 10 * static_cast<int>(c.sources.size()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(s.settings.sim.iSH, 123);
    EXPECT_EQ(s.settings.sim.iSV, -45);
    EXPECT_TRUE(s.flags.StretchReady);
    EXPECT_EQ(s.view.stretchCaption, "Strech data is ready");
    // The factors undo the pull (up to the rounding of the mean and the 0.99 of the small arrays).
    EXPECT_NEAR(s.settings.alg.eStrechX.value, (s.pm.Count <= 9 ? 0.99 : 1.0) / 0.8, 0.01);
    EXPECT_NEAR(s.settings.alg.eStrechY.value, 1 / 0.7, 0.01);
    EXPECT_EQ(s.settings.alg.eStrechX.text, formatGeneral(s.settings.alg.eStrechX.value, 5));
}

INSTANTIATE_TEST_SUITE_P(
    ArrayKinds, AutomaticStretch,
    ::testing::Values(StretchCase{"FourPms", kArrangement4, 1, 0, {{19500, 19500}}},
                      StretchCase{"SevenPms", kArrangement7, 1, 0, {{19500, 16887}}},
                      StretchCase{"NinePms", kArrangement9, 1, 0, {{14000, 14000}}},
                      // 5 x 4, pitch 30 mm: the PM nearest the centre (the higher number of two) is at
                      // (0, 15000), or (0, 12990) with the rows squeezed by hexagonal packing
                      StretchCase{"LargeSquareRings", kArrangementNbyM, 0, 0, {{-14970, 30}}},
                      StretchCase{"LargeHexRings", kArrangementNbyM, 0, 1, {{-14970, 12990}, {0, 26}}},
                      // D = round(5 x 15000 - 14000), D' = round(4 x 15000 - 14000)
                      StretchCase{"LargeAllPms", kArrangementNbyM, 1, 0, {{-61000, 0}, {123, -46000}}}),
    [](const auto& tc) { return tc.param.name; });

TEST_F(Cog, AutomaticStretchKeepsAFactorWhoseMeanIsZero) {
    arrangement(kArrangement4);
    s.settings.alg.eStrechY = TextValue{"1.3", 1.3};
    s.settings.sim.iNN = 3;
    SilentCogEvent chain = [](double, double, double& x, double& y) {
        x = 10000;
        y = 0.4;  // rounds to 0
        return true;
    };
    ASSERT_TRUE(EvaluateStretch(stretch(), chain));
    EXPECT_EQ(s.settings.alg.eStrechY.text, "1.3");
    EXPECT_EQ(s.settings.alg.eStrechX.text, formatGeneral(0.99 * 19500 / 10000, 5));
    // A stop leaves the data not ready.
    s.flags.StretchReady = false;
    SilentCogEvent stopped = [](double, double, double&, double&) { return false; };
    EXPECT_FALSE(EvaluateStretch(stretch(), stopped));
    EXPECT_FALSE(s.flags.StretchReady);
    EXPECT_EQ(s.view.stretchCaption, "Strech data is NOT ready");
}

TEST_F(Cog, PrepareStretchRunsTheEvaluationOnce) {
    arrangement(kArrangement4);
    s.settings.sim.coAlgorithmSelector = kStretchedCoG;
    s.settings.alg.cbAutomaticStrech = true;
    s.settings.sim.iNN = 2;
    int events = 0;
    SilentCogEvent chain = [&](double sx, double sy, double& x, double& y) {
        ++events;
        x = sx;
        y = sy;
        return true;
    };
    ASSERT_TRUE(PrepareStretch(stretch(), s.settings.sim.coAlgorithmSelector, chain));
    ASSERT_TRUE(PrepareStretch(stretch(), s.settings.sim.coAlgorithmSelector, chain));
    EXPECT_EQ(events, 2);
    InvalidateResults(s);  // settings changed: evaluate again
    ASSERT_TRUE(PrepareStretch(stretch(), s.settings.sim.coAlgorithmSelector, chain));
    EXPECT_EQ(events, 4);
}

}  // namespace
}  // namespace zarp
