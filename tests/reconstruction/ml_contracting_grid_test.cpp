// The contracting grid search of the maximum likelihood: its agreement with the full grids on a set of
// Poisson events, the number of nodes it evaluates, the span limit, and that the one switch reaches
// every ML driver.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "reconstruction/lrf_fixture.h"
#include "reconstruction/ml_search.h"
#include "session/engine_inputs.h"
#include "session/reconstruction_runs.h"

namespace zarp {
namespace {

using testing_lrf::LrfWorld;

MlEvent eventOf(const RunState& s, const std::vector<double>& sig, bool contracting) {
    MlEvent ev = PrepareMlEvent(PrepareLookup(s, reconstructionFactors(s)), s.pm, sig.data());
    ev.contractingGrid = contracting;
    return ev;
}

// The "64 PMTs" array with a light spread over a few PMs, as in the camera.
struct SixtyFour : ::testing::Test {
    LrfWorld w;
    void SetUp() override {
        w.sixtyFourPms();
        w.setLrf(800, 300.0, 6000.0);
    }
    std::vector<double> poissonAt(std::mt19937_64& gen, double x, double y) {
        std::vector<double> sig(kMaxPms + 1, 0.0);
        for (int k = 1; k <= w.s.pm.Count; ++k) {
            sig[k] = std::poisson_distribution<int>(w.expected(k, x, y))(gen);
            w.s.signals.Hits[k] = static_cast<int32_t>(sig[k]);
        }
        return sig;
    }
    MlPoint cogOf(const std::vector<double>& sig) const {
        double sx = 0, sy = 0, s = 0;
        for (int k = 1; k <= w.s.pm.Count; ++k) {
            sx += sig[k] * w.s.pm.X[k];
            sy += sig[k] * w.s.pm.Y[k];
            s += sig[k];
        }
        MlPoint p;
        p.x = sx / s;
        p.y = sy / s;
        return p;
    }
};

// Both searches end on a grid finer than 50 um around the same maximum of the same likelihood, so
// their positions differ by less than one fine step in each coordinate, but for the rare event whose
// likelihood has a second maximum. Bound: >= 99 % of 600 events.
TEST_F(SixtyFour, AgreesWithTheFullGridWithinOneFineStep) {
    std::mt19937_64 gen(77);
    std::uniform_real_distribution<double> where(-15000.0, 15000.0);
    const int N = 600;
    int agree = 0;
    double worst = 0;
    for (int e = 0; e < N; ++e) {
        const double x = where(gen), y = where(gen);
        const auto sig = poissonAt(gen, x, y);
        const MlPoint start = cogOf(sig);
        MlPoint full = start, cg = start;
        ASSERT_EQ(ReconstructMlLoaded(eventOf(w.s, sig, false), 8000, true, 1000, full), kMlFound);
        ASSERT_EQ(ReconstructMlLoaded(eventOf(w.s, sig, true), 8000, true, 1000, cg), kMlFound);
        const double dx = std::fabs(full.x - cg.x), dy = std::fabs(full.y - cg.y);
        worst = std::max({worst, dx, dy});
        if (dx <= 50.0 && dy <= 50.0) ++agree;
        // The energy is the full grid's formula at the node found.
        EXPECT_GT(cg.energyFactor, 0.5);
        EXPECT_EQ(cg.energy, roundToInt(1000 * cg.energyFactor));
    }
    RecordProperty("agree", agree);
    RecordProperty("worst_um", std::to_string(worst));
    EXPECT_GE(agree, 0.99 * N) << "worst difference " << worst << " um";
}

TEST(MlContractingGrid, NodesEvaluatedPerZone) {
    struct Case {
        double zone;
        int levels;
    };
    // First step zone / 1.5 (outer nodes at +-zone), divided by 2.2 until below 50 um.
    for (const Case c : {Case{2000, 6}, Case{8000, 7}, Case{10000, 8}, Case{40000, 9}}) {
        EXPECT_EQ(MlContractingLevels(c.zone), c.levels) << c.zone;
    }
    // Against the full grids of the default zone: 17 x 17 coarse and 31 x 31 fine nodes.
    EXPECT_GE((17 * 17 + 31 * 31) / (16.0 * MlContractingLevels(8000)), 10.0);
}

TEST_F(SixtyFour, SearchEvaluatesSixteenNodesPerGrid) {
    w.setLrf(1500, 300.0, 6000.0);  // the widest zone reaches 40000 um beyond the array
    std::mt19937_64 gen(5);
    const auto sig = poissonAt(gen, 1500, -1000);
    for (double zone : {2000.0, 8000.0, 40000.0}) {
        MlPoint p = cogOf(sig);
        int evaluations = -1;
        ASSERT_EQ(MlContractingSearch(eventOf(w.s, sig, true), zone, true, 1000, p, &evaluations), kMlFound);
        EXPECT_EQ(evaluations, 16 * MlContractingLevels(zone)) << zone;
    }
}

// A node beyond the usable span ends the search at once with code 1, the start left as it was.
TEST_F(SixtyFour, LrfTooShortEndsTheSearch) {
    w.setLrf(300, 300.0, 6000.0);
    std::mt19937_64 gen(9);
    const auto sig = poissonAt(gen, 0, 0);
    MlPoint p;
    p.x = 100, p.y = -200;
    int evaluations = -1;
    EXPECT_EQ(MlContractingSearch(eventOf(w.s, sig, true), 8000, true, 1000, p, &evaluations),
              kMlLrfTooShort);
    EXPECT_EQ(evaluations, 0);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, -200);
}

// The switch of the prepared event (set from cbContractingGrid by the simulated-event driver) takes
// every driver to the same search.
TEST_F(SixtyFour, EveryDriverTakesTheSwitch) {
    std::mt19937_64 gen(11);
    const auto sig = poissonAt(gen, 2300, 700);
    const MlPoint start = cogOf(sig);
    MlPoint direct = start;
    ASSERT_EQ(MlContractingSearch(eventOf(w.s, sig, true), 8000, true, 1000, direct), kMlFound);

    MlPoint loaded = start, single = start;
    EXPECT_EQ(ReconstructMlLoaded(eventOf(w.s, sig, true), 8000, true, 1000, loaded), kMlFound);
    EXPECT_EQ(MlSingleEventAnalysis(eventOf(w.s, sig, true), 8000, true, 1000, single), kMlFound);
    EXPECT_EQ(loaded.x, direct.x);
    EXPECT_EQ(loaded.y, direct.y);
    EXPECT_EQ(single.x, direct.x);
    EXPECT_EQ(single.energyFactor, direct.energyFactor);

    w.s.settings.sim.iNE = 1000;
    w.s.settings.sim.cbReconstructEnenrgy = true;
    w.s.settings.alg.cbContractingGrid = true;
    const MlSimulatedOutcome o = ReconstructMlSimulated(w.s, {start.x, start.y, 0, 0});
    EXPECT_EQ(o.result.status, 0);
    EXPECT_EQ(o.result.x, direct.x);
    EXPECT_EQ(o.result.y, direct.y);
    EXPECT_EQ(o.result.energyFactor, direct.energyFactor);
    // Off, the same driver makes the full searches and ends on the 50 um grid around the coarse node.
    w.s.settings.alg.cbContractingGrid = false;
    const MlSimulatedOutcome f = ReconstructMlSimulated(w.s, {start.x, start.y, 0, 0});
    EXPECT_LE(std::fabs(f.result.x - direct.x), 50.0);
    EXPECT_LE(std::fabs(f.result.y - direct.y), 50.0);
}

}  // namespace
}  // namespace zarp
