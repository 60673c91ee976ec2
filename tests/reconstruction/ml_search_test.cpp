// Maximum likelihood grid search on hand-made LRFs: node order and tie rule, codes, energy factor,
// zone growth and the fine searches, the drivers, and agreement with the plain formulas.

#include "reconstruction/ml_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "reconstruction/lrf_fixture.h"
#include "session/alg_fields.h"
#include "session/engine_inputs.h"
#include "session/reconstruction_runs.h"
#include "support/simd_levels.h"

namespace zarp {
namespace {

using testing_lrf::LrfWorld;

// The search written straight from its definition: one ExpectedSignal per PM and node.
struct PlainOutcome {
    // The codes are those of the search under test: 0 for a maximum strictly inside the grid, 1
    // for an LRF too short, 2 for a maximum on the border. Codes 1 and 2 give back the start and E
    // = 1.
    int code = 0;
    double x = 0, y = 0, E = 1;
};
PlainOutcome plainSearch(const RunState& s, const std::vector<double>& sig, double x0, double y0, int n,
                         double step, bool energy) {
    const LrfLookup k = PrepareLookup(s, reconstructionFactors(s));
    // The sum of the signals does not depend on the node, so it is formed once; divided by the
    // node's expected sum it gives the energy factor.
    double S = 0;
    for (int i = 1; i <= s.pm.Count; ++i)
        if (s.pm.Active[i]) S += sig[i];
    double best = -1e50, bx = x0, by = y0, bE = 1;
    // y runs outside and x inside, both increasing. With the >= below, this order decides which of
    // several equal nodes is kept, so neither loop may be turned round.
    for (int iy = -n; iy <= n; ++iy)
        for (int ix = -n; ix <= n; ++ix) {
            const double x = x0 + ix * step, y = y0 + iy * step;
            double A[kMaxPms + 1] = {}, sumA = 0;
            for (int i = 1; i <= s.pm.Count; ++i) {
                if (!s.pm.Active[i]) continue;
                const double dx = s.pm.X[i] - x, dy = s.pm.Y[i] - y;
                const long b = static_cast<long>(std::sqrt(dx * dx + dy * dy) / 100.0);
                // The last two bins are out of bounds: with ResponseMaxIndex = 277, bin 275 is
                // accepted and 276 is not. The first PM beyond ends the search, even if earlier
                // nodes gave a good value.
                if (b > s.lrf.ResponseMaxIndex - 2) return {1, x0, y0, 1};
                A[i] = ExpectedSignal(k, i, x, y, 1.0, LookupKind::Interpolated1D);
                sumA += A[i];
            }
            // For a fixed node the likelihood, as a function of E, is S log E - E sumA plus a
            // constant. It is largest at E = S / sumA, so the energy needs no search of its own.
            // The floor keeps the logarithm finite when there is no light.
            double E = energy ? S / sumA : 1.0;
            if (E < 1e-10) E = 1e-10;
            double l = 0;
            // Poisson log-likelihood without log(n!), which is the same at every node and cannot
            // change their order.
            for (int i = 1; i <= s.pm.Count; ++i)
                if (s.pm.Active[i]) l += sig[i] * std::log(E * A[i]) - E * A[i];
            if (l >= best) best = l, bx = x, by = y, bE = E;
        }
    // Strictly inside: with n = 8 and a step of 1000, a best node 8000 um off counts as border,
    // since 8000 > 8000 is false. With n = 0 the test is 0 > 0, so a single node gives code 2.
    if (n * step > std::fabs(x0 - bx) && n * step > std::fabs(y0 - by)) return {0, bx, by, bE};
    return {2, x0, y0, 1};
}

MlEvent eventOf(const RunState& s, const std::vector<double>& sig) {
    return PrepareMlEvent(PrepareLookup(s, reconstructionFactors(s)), s.pm, sig.data());
}

// The searches that reach the per-node lookups and the vector grid search, on every SIMD level.
class MlGridSearchOnEveryLevel : public EverySimdLevel {};
ZARP_TEST_EVERY_SIMD_LEVEL(MlGridSearchOnEveryLevel);

TEST(MlGridSearch, SymmetricArrayCentreIsTheCentreNode) {
    LrfWorld w;
    w.fourPms();
    w.setLrf(1500);
    const auto sig = w.signalsAt(0, 0, 1.0);
    MlPoint p;
    EXPECT_EQ(MlGridSearch(eventOf(w.s, sig), 8, 1000.0, false, 250000, p), kMlFound);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
}

TEST_P(MlGridSearchOnEveryLevel, EqualValuesLetTheLastNodeWin) {
    // Two PMs symmetric about x = 500: nodes x = 0 and x = 1000 see the same pair of expected values
    // and tie exactly; the later node in the order (x inner, increasing) is kept.
    LrfWorld w;
    w.setPms({{-9500, 0}, {10500, 0}});
    w.setLrf(1500);
    const auto sig = w.signalsAt(500, 0, 1.0);
    // The tie needs equal signals too. At y = 0, node x = 0 sees distances of 9500 and 10500 um
    // and node x = 1000 the same two swapped; with unequal signals the swap would change the
    // likelihood.
    ASSERT_EQ(sig[1], sig[2]);
    MlPoint p;
    EXPECT_EQ(MlGridSearch(eventOf(w.s, sig), 2, 1000.0, false, 1, p), kMlFound);
    EXPECT_EQ(p.x, 1000.0);
    EXPECT_EQ(p.y, 0.0);
    const PlainOutcome ref = plainSearch(w.s, sig, 0, 0, 2, 1000.0, false);
    EXPECT_EQ(ref.x, 1000.0);
}

TEST(MlGridSearch, BorderMaximumKeepsTheStartAndSaysSo) {
    LrfWorld w;
    w.fourPms();
    w.setLrf(1500);
    const auto sig = w.signalsAt(0, 9000, 1.0);
    MlPoint p;
    // The energy fields get values of their own, so that a failed search that wrote into p would
    // show. The source at y = 9000 lies beyond the last row at 8000, which puts the best node on
    // the border.
    p.x = 0, p.y = 0, p.energyFactor = 0.5, p.energy = 7;
    EXPECT_EQ(MlGridSearch(eventOf(w.s, sig), 8, 1000.0, true, 1000, p), kMlOnBorder);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(p.energyFactor, 0.5);
    EXPECT_EQ(p.energy, 7);
    // n = 0: the only node is never strictly inside.
    EXPECT_EQ(MlGridSearch(eventOf(w.s, sig), 0, 1000.0, true, 1000, p), kMlOnBorder);
}

TEST(MlGridSearch, EnergyFactorFollowsTheLight) {
    LrfWorld w;
    w.fourPms();
    w.setLrf(1500);
    const auto sig = w.signalsAt(1000, -2000, 2.0);
    MlPoint on, off;
    on.x = off.x = 1000, on.y = off.y = -2000;
    // The start is the source itself, so the 9 x 9 nodes at 50 um have the maximum inside. Twice
    // the light gives a factor near 2 and an energy near 500000.
    ASSERT_EQ(MlGridSearch(eventOf(w.s, sig), 4, 50.0, true, 250000, on), kMlFound);
    EXPECT_NEAR(on.energyFactor, 2.0, 0.01);
    EXPECT_EQ(on.energy, std::llround(250000 * on.energyFactor));
    // Without energy reconstruction the light must match the LRF's own.
    const auto nominal = w.signalsAt(1000, -2000, 1.0);
    ASSERT_EQ(MlGridSearch(eventOf(w.s, nominal), 4, 50.0, false, 250000, off), kMlFound);
    EXPECT_EQ(off.energyFactor, 1.0);
    EXPECT_EQ(off.energy, 250000);
}

TEST_P(MlGridSearchOnEveryLevel, NoLightFloorsTheEnergyFactor) {
    LrfWorld w;
    w.fourPms();
    w.setLrf(1500);
    std::vector<double> sig(kMaxPms + 1, 0.0);
    MlPoint p;
    // With no signal the likelihood is -E sumA, so the best node is the one with the least
    // expected light. The factor 0 is raised to 1e-10, and 1000 times that rounds to an energy of
    // 0.
    const int code = MlGridSearch(eventOf(w.s, sig), 2, 1000.0, true, 1000, p);
    const PlainOutcome ref = plainSearch(w.s, sig, 0, 0, 2, 1000.0, true);
    ASSERT_EQ(code, ref.code);
    ASSERT_EQ(code, kMlFound);
    EXPECT_EQ(p.energyFactor, 1e-10);
    EXPECT_EQ(p.energy, 0);
}

TEST(MlGridSearch, ShortLrfStopsAtOnce) {
    LrfWorld w;
    w.fourPms();
    // The farthest PM from (0, 0) is 27577 um away: bin 275. A span of 277 bins allows bins up to 275.
    w.setLrf(277);
    const auto sig = w.signalsAt(0, 0, 1.0);
    MlPoint p;
    // With n = 0 the border code is the best possible outcome, so here it means that the span was
    // accepted.
    EXPECT_EQ(MlGridSearch(eventOf(w.s, sig), 0, 1000.0, false, 1, p), kMlOnBorder);
    w.setLrf(276);
    EXPECT_EQ(MlGridSearch(eventOf(w.s, sig), 0, 1000.0, false, 1, p), kMlLrfTooShort);
    // Every node of a larger grid reaches further out: code 1 before any result.
    w.setLrf(277);
    p = MlPoint{};
    EXPECT_EQ(MlGridSearch(eventOf(w.s, sig), 2, 1000.0, false, 1, p), kMlLrfTooShort);
    EXPECT_EQ(p.x, 0.0);
}

TEST_P(MlGridSearchOnEveryLevel, ZeroExpectedValueAbandonsTheRun) {
    LrfWorld w;
    w.fourPms();
    w.setLrf(1500);
    // Seen from the origin the PMs lie in bin 275, so the single node expects no light from them
    // and the logarithm has no finite value. The search throws instead of returning a code.
    for (int b = 270; b <= 280; ++b) w.s.lrf.CommonResponse.set(b, 0.0);
    const auto sig = w.signalsAt(0, 0, 1.0);
    MlPoint p;
    EXPECT_THROW(MlGridSearch(eventOf(w.s, sig), 0, 1000.0, false, 1, p), CommandAbandoned);
    EXPECT_EQ(w.host.lastMessage(), "Detected 0 response! Exiting ZARP - please report the bug!");
}

TEST_P(MlGridSearchOnEveryLevel, SameResultsAsThePlainFormulas) {
    // Poisson events around both arrays; every code, node and energy factor must be the same.
    std::mt19937_64 gen(8);
    for (int array = 0; array < 2; ++array) {
        LrfWorld w;
        if (array == 0)
            w.fourPms();
        else
            w.sixtyFourPms();
        // 600 bins are too few for some starts around the 64 PMs, which supplies the cases of code
        // 1 counted below; 2000 bins suffice for the four PMs.
        w.setLrf(array == 0 ? 2000 : 600, array == 0 ? 1000.0 : 300.0, array == 0 ? 20000.0 : 8000.0);
        std::uniform_real_distribution<double> pos(-15000, 15000), off(-3000, 3000);
        int codes[3] = {};
        for (int e = 0; e < 40; ++e) {
            const double sx = pos(gen), sy = pos(gen);
            std::vector<double> sig(kMaxPms + 1, 0.0);
            for (int k = 1; k <= w.s.pm.Count; ++k) {
                std::poisson_distribution<int> pd(w.expected(k, sx, sy, 1.3));
                sig[k] = pd(gen);
            }
            const MlEvent ev = eventOf(w.s, sig);
            for (const bool energy : {false, true}) {
                const double x0 = sx + off(gen), y0 = sy + off(gen);
                for (const auto& [n, step] :
                     {std::pair{8, 1000.0}, std::pair{15, 50.0}, std::pair{3, 333.0}}) {
                    MlPoint p;
                    p.x = x0, p.y = y0;
                    const int code = MlGridSearch(ev, n, step, energy, 250000, p);
                    const PlainOutcome ref = plainSearch(w.s, sig, x0, y0, n, step, energy);
                    // A differing code stops the test. For codes 1 and 2 the reference holds the
                    // start, so the position check also shows that a failed search left p alone;
                    // the energy factor is compared for a found maximum.
                    ASSERT_EQ(code, ref.code) << "event " << e;
                    EXPECT_EQ(p.x, ref.x);
                    EXPECT_EQ(p.y, ref.y);
                    if (code == kMlFound) {
                        EXPECT_EQ(p.energyFactor, ref.E);
                    }
                    ++codes[code];
                }
            }
        }
        // The cases cover all three outcomes.
        EXPECT_GT(codes[0], 0);
        EXPECT_GT(codes[2], 0);
        if (array == 1) {
            EXPECT_GT(codes[1], 0);
        }
    }
}

TEST_P(MlGridSearchOnEveryLevel, SameResultsAsThePlainFormulasAcrossLightLevelsAndTables) {
    // The search skips the logarithms of nodes it can prove to lose; whatever the light (a few
    // photoelectrons with many empty PMs up to tens of thousands), the tables (common or individual
    // LRFs with gains and area factors) and the start point (on the source, where nearly every
    // node of a fine grid is skipped, or far off), node, code and energy factor stay the plain ones.
    std::mt19937_64 gen(2027);
    int compared = 0, found = 0;
    for (int array = 0; array < 2; ++array)
        for (const bool individual : {false, true}) {
            LrfWorld w;
            if (array == 0)
                w.fourPms();
            else
                w.sixtyFourPms();
            w.setLrf(array == 0 ? 2000 : 800, 1000.0, array == 0 ? 20000.0 : 8000.0);
            if (individual) {
                w.s.lrf.UseIndividual = true;
                // One table per PM number, slot 0 unused. Height and width grow with k, so PMs at
                // the same distance expect different light and a mixed-up table would show.
                w.s.lrf.IndividualResponses.assign(w.s.pm.Count + 1, TResponse{});
                for (int k = 1; k <= w.s.pm.Count; ++k)
                    for (int b = 0; b <= w.s.lrf.ResponseMaxIndex; ++b)
                        w.s.lrf.IndividualResponses[k].set(
                            b, testing_lrf::radialResponse(b * 100.0, 800.0 + 25.0 * k, 9000.0 + 700.0 * k));
                w.s.settings.sim.cbKnowsGains = w.s.settings.sim.cbuseGains = true;
                w.s.settings.sim.cbApplyArea = w.s.settings.sim.cbKnowsArea = true;
                // Gains run from 0.6 to 1.0 and area factors from 0.90 to 0.98, repeating after 9
                // and 5 PMs, so the two do not vary in step.
                for (int k = 1; k <= w.s.pm.Count; ++k) {
                    w.s.pm.Gain[k] = 0.6 + 0.05 * (k % 9);
                    w.s.optics.AreaMean[k] = 0.9 + 0.02 * (k % 5);
                }
            }
            std::uniform_real_distribution<double> pos(-12000, 12000), off(-2500, 2500);
            for (int e = 0; e < 24; ++e) {
                const double sx = pos(gen), sy = pos(gen);
                // Four events make a factor of ten: e = 0 gives 0.0032 times the LRF's own light,
                // e = 10 gives 1 and e = 23 about 1780.
                const double light = std::pow(10.0, -2.5 + 0.25 * e);  // 0.003 .. 500 x the LRF's own
                std::vector<double> sig(kMaxPms + 1, 0.0);
                for (int k = 1; k <= w.s.pm.Count; ++k) {
                    std::poisson_distribution<int> pd(w.expected(k, sx, sy, light));
                    sig[k] = pd(gen);
                }
                const MlEvent ev = eventOf(w.s, sig);
                for (const bool energy : {false, true})
                    for (const bool onSource : {false, true}) {
                        const double x0 = onSource ? sx : sx + off(gen), y0 = onSource ? sy : sy + off(gen);
                        for (const auto& [n, step] : {std::pair{8, 1000.0}, std::pair{15, 50.0},
                                                      std::pair{20, 50.0}, std::pair{5, 137.0}}) {
                            MlPoint p;
                            p.x = x0, p.y = y0;
                            const int code = MlGridSearch(ev, n, step, energy, 250000, p);
                            const PlainOutcome ref = plainSearch(w.s, sig, x0, y0, n, step, energy);
                            ASSERT_EQ(code, ref.code) << "event " << e << " array " << array;
                            ASSERT_EQ(p.x, ref.x) << "event " << e << " array " << array;
                            ASSERT_EQ(p.y, ref.y) << "event " << e << " array " << array;
                            if (code == kMlFound) {
                                ASSERT_EQ(p.energyFactor, ref.E) << "event " << e;
                                ++found;
                            }
                            ++compared;
                        }
                    }
            }
        }
    // 2 arrays, 2 kinds of table, 24 events, energy off and on, 2 starts and 4 grids make 1536
    // comparisons, so a skipped loop would show. More than 384 of them must end inside the grid.
    EXPECT_EQ(compared, 2 * 2 * 24 * 2 * 2 * 4);
    EXPECT_GT(found, compared / 4);
}

TEST_P(MlGridSearchOnEveryLevel, ConditionedSignalsOfAnyScaleGiveThePlainResult) {
    // Loaded data brings real-valued signals: tiny, huge and negative ones must not upset the
    // search (a bound that would overflow is not used).
    LrfWorld w;
    w.sixtyFourPms();
    w.setLrf(800, 1000.0, 8000.0);
    std::mt19937_64 gen(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The scales multiply the signals while the LRF stays the same. With energy on the factor
    // follows the scale, at 1e-120 down to the floor of 1e-10; with energy off the signals and the
    // expected values are far apart.
    for (const double scale : {1e-120, 1e-30, 0.37, 1e5, 1e120}) {
        for (const bool withNegative : {false, true}) {
            std::vector<double> sig(kMaxPms + 1, 0.0);
            for (int k = 1; k <= w.s.pm.Count; ++k)
                sig[k] = scale * w.expected(k, 1200.0, -800.0, 1.0) * (0.8 + 0.4 * unit(gen));
            if (withNegative) sig[5] = -3.0 * scale;
            const MlEvent ev = eventOf(w.s, sig);
            for (const bool energy : {false, true}) {
                MlPoint p;
                // The start is 200 um from the source in each coordinate, well within the 750 um
                // the grid reaches.
                p.x = 1000.0, p.y = -1000.0;
                const int code = MlGridSearch(ev, 15, 50.0, energy, 250000, p);
                const PlainOutcome ref = plainSearch(w.s, sig, 1000.0, -1000.0, 15, 50.0, energy);
                ASSERT_EQ(code, ref.code) << scale;
                EXPECT_EQ(p.x, ref.x) << scale;
                EXPECT_EQ(p.y, ref.y) << scale;
                if (code == kMlFound) {
                    EXPECT_EQ(p.energyFactor, ref.E) << scale;
                }
            }
        }
    }
}

TEST(MlZoneNodes, RoundsHalfToEven) {
    EXPECT_EQ(MlZoneNodes(2000), 2);
    // In steps of 1000 um, 2.5 goes to 2 and 3.5 to 4; rounding half up would give 3 here.
    EXPECT_EQ(MlZoneNodes(2500), 2);
    EXPECT_EQ(MlZoneNodes(3500), 4);
    EXPECT_EQ(MlZoneNodes(8000), 8);
    EXPECT_EQ(MlZoneNodes(10000), 10);
}

TEST(MlFineSearch, BorderAt750UmTriggersTheWiderSearch) {
    LrfWorld w;
    w.fourPms();
    w.setLrf(1500);
    // The maximum 750 um off: on the border of (15, 50), strictly inside (20, 50).
    const auto sig = w.signalsAt(750, 0, 200.0);
    const MlEvent ev = eventOf(w.s, sig);
    MlPoint p;
    // 15 steps of 50 um reach exactly 750, and 750 > 750 is false; 20 steps reach 1000. The strong
    // light makes the maximum sharp, so that it falls on that very node.
    EXPECT_EQ(MlGridSearch(ev, 15, 50.0, true, 1, p), kMlOnBorder);
    EXPECT_EQ(MlFineSearch(ev, true, 1, p), kMlFound);
    EXPECT_EQ(p.x, 750.0);
    EXPECT_EQ(p.y, 0.0);
    // 1000 um off: both fine searches fail and the coarse point stays.
    const auto far = w.signalsAt(1000, 0, 200.0);
    MlPoint q;
    // Now 1000 > 1000 fails as well. No wider grid follows, and q keeps its start.
    EXPECT_EQ(MlFineSearch(eventOf(w.s, far), true, 1, q), kMlOnBorder);
    EXPECT_EQ(q.x, 0.0);
}

// ---- simulated-event driver -----------------------------------------------------------------

struct MlDriver : ::testing::Test {
    // The driver reads its signals from the run state. signalsAt stores them there, so the tests
    // below call it for this effect and drop its return value.
    LrfWorld w;
    void SetUp() override {
        w.fourPms();
        w.setLrf(1500);
        w.s.settings.sim.coAlgorithmSelector = kMaximumLikelihood;
    }
};

TEST_F(MlDriver, MaximumOnTheLastRowGrowsTheZoneTo10000) {
    w.signalsAt(0, 9000, 1.0);
    w.s.flags.SingleResultShown = true;
    // The first zone reaches 8000 um, one row short of the source; 10000 > 9000 puts the maximum
    // strictly inside after one enlargement.
    const MlSimulatedOutcome o = ReconstructMlSimulated(w.s, {0, 0, 0, 0});
    EXPECT_TRUE(o.zoneEnlarged);
    EXPECT_EQ(w.s.settings.alg.seSearchZone, 10000);
    EXPECT_TRUE(w.s.settings.alg.seSearchZoneRed);
    // Enlarging the zone is not a settings change: the LRF and the results stay valid.
    EXPECT_TRUE(w.s.flags.LrfReady);
    EXPECT_TRUE(w.s.flags.SingleResultShown);
    EXPECT_EQ(o.result.status, 0);
    EXPECT_EQ(o.result.method, kMaximumLikelihood);
    EXPECT_NEAR(o.result.x, 0.0, 100.0);
    EXPECT_NEAR(o.result.y, 9000.0, 100.0);
    // The larger zone stays for the next event; the run start restores the colour.
    w.signalsAt(0, 0, 1.0);
    ReconstructMlSimulated(w.s, {0, 0, 0, 0});
    EXPECT_EQ(w.s.settings.alg.seSearchZone, 10000);
    ResetSearchZoneColour(w.s);
    EXPECT_FALSE(w.s.settings.alg.seSearchZoneRed);
}

TEST_F(MlDriver, GuardedVariantEnlargesInsideTheRunLock) {
    // Two threads select the guarded variant. The mutex goes in as the last argument and the
    // driver itself takes and releases it, so the caller must not hold it.
    w.s.settings.sim.iNumThreads = 2;
    std::mutex lock;
    w.signalsAt(0, 9000, 1.0);
    const MlSimulatedOutcome o = ReconstructMlSimulated(w.s, {0, 0, 0, 0, &lock});
    EXPECT_EQ(w.s.settings.alg.seSearchZone, 10000);
    EXPECT_EQ(o.result.status, 0);
    EXPECT_TRUE(lock.try_lock());  // released again
    lock.unlock();
}

TEST_F(MlDriver, StartsFromTheSourceWhenNotFromCoG) {
    // CoG far off at (6000, 6000), zone 2000 (n = 2): from the CoG the search must grow the zone,
    // from the true source it need not.
    w.s.settings.alg.seSearchZone = 2000;
    w.s.settings.alg.cbStartFromCoG = false;
    w.signalsAt(300, -200, 1.0);
    // The first pair is the centre of gravity, the second the true source. This run must leave the
    // zone at 2000, because the second one starts from the zone it finds and has to show that it
    // grows.
    MlSimulatedOutcome o = ReconstructMlSimulated(w.s, {6000, 6000, 300, -200});
    EXPECT_FALSE(o.zoneEnlarged);
    EXPECT_NEAR(o.result.x, 300, 100);
    w.s.settings.alg.cbStartFromCoG = true;
    o = ReconstructMlSimulated(w.s, {6000, 6000, 300, -200});
    EXPECT_TRUE(o.zoneEnlarged);
    EXPECT_GT(w.s.settings.alg.seSearchZone, 2000);
}

TEST_F(MlDriver, EnergyOffGivesNominalEnergy) {
    w.signalsAt(0, 0, 1.7);
    w.s.settings.sim.cbReconstructEnenrgy = false;
    MlSimulatedOutcome o = ReconstructMlSimulated(w.s, {0, 0, 0, 0});
    EXPECT_EQ(o.result.energyFactor, 1.0);
    EXPECT_EQ(o.result.energy, w.s.settings.sim.iNE);
    w.s.settings.sim.cbReconstructEnenrgy = true;
    // The hits in the run state are still those of 1.7 times the light; with the switch off the
    // same surplus was ignored.
    o = ReconstructMlSimulated(w.s, {0, 0, 0, 0});
    EXPECT_NEAR(o.result.energyFactor, 1.7, 0.02);
}

TEST_F(MlDriver, FullSpanTooShortAbandonsTheRunOnOneThread) {
    w.setLrf(kResponseLastBin);
    w.signalsAt(0, 0, 1.0);
    // A start 400 mm away leaves every PM beyond bin 3998.
    EXPECT_THROW(ReconstructMlSimulated(w.s, {400000, 0, 0, 0}), CommandAbandoned);
    EXPECT_EQ(w.host.lastMessage(), "Required response array is longer than the maximum - exiting");
}

TEST_F(MlDriver, FullSpanTooShortSkipsTheEventInTheGuardedVariant) {
    w.setLrf(kResponseLastBin);
    w.signalsAt(0, 0, 1.0);
    // The thread count alone selects the guarded variant here, as no lock is passed. It returns
    // the code and the start for this event and sends no message, where one thread abandons the
    // run.
    w.s.settings.sim.iNumThreads = 2;
    const MlSimulatedOutcome o = ReconstructMlSimulated(w.s, {400000, 0, 0, 0});
    EXPECT_EQ(o.result.status, kMlLrfTooShort);
    EXPECT_EQ(o.result.x, 400000.0);
    EXPECT_TRUE(w.host.messages.empty());
}

// ---- loaded-data driver ---------------------------------------------------------------------

TEST(MlLoaded, TwoNodeZoneGrowsUntilTheMaximumIsInside) {
    LrfWorld w;
    w.fourPms();
    w.setLrf(1500);
    const auto sig = w.signalsAt(4200, 0, 1.0);
    MlPoint p;  // stretched CoG at (0, 0)
    // A zone of 2000 gives nodes up to 2000 um from the start and the source is 4200 um off, so
    // the first search ends on the border and the driver has to enlarge the zone by itself.
    EXPECT_EQ(ReconstructMlLoaded(eventOf(w.s, sig), 2000, false, 1, p), kMlFound);
    EXPECT_NEAR(p.x, 4200, 100);
    EXPECT_NEAR(p.y, 0, 100);
}

TEST(MlLoaded, TooShortLrfRejectsWithItsLogLine) {
    LrfWorld w;
    w.fourPms();
    w.setLrf(200);
    const auto sig = w.signalsAt(0, 0, 1.0);
    MlPoint p;
    const int code = ReconstructMlLoaded(eventOf(w.s, sig), 8000, false, 1, p);
    EXPECT_EQ(code, kMlLrfTooShort);
    EXPECT_EQ(MlRejectLogLine(code, 17), ">Too short response: ignoring event #17");
    EXPECT_EQ(MlRejectLogLine(kMlOnBorder, 17), "");
}

TEST(MlLoaded, SingleEventAnalysisRunsOneCoarseSearch) {
    LrfWorld w;
    w.fourPms();
    w.setLrf(1500);
    const auto sig = w.signalsAt(0, 9000, 1.0);
    MlPoint p;
    // There is no enlargement here: the border code comes back to the caller, where
    // ReconstructMlLoaded would grow the zone. With 10000 the same source lies inside.
    EXPECT_EQ(MlSingleEventAnalysis(eventOf(w.s, sig), 8000, false, 1, p), kMlOnBorder);
    EXPECT_EQ(MlSingleEventAnalysis(eventOf(w.s, sig), 10000, false, 1, p), kMlFound);
    EXPECT_NEAR(p.y, 9000, 100);
}

TEST(MlChiSquare, ExpectedSignalsGiveZeroAndResidualsAreWeighedBySigma) {
    LrfWorld w;
    w.fourPms();
    w.setLrf(1500);
    std::vector<double> sig(kMaxPms + 1, 0.0);
    for (int k = 1; k <= 4; ++k) {
        const double dx = w.s.pm.X[k], dy = w.s.pm.Y[k];
        // The bin is rounded to the nearest here, whereas the search truncates: 27577 um gives
        // 276, not 275.
        sig[k] = 2.0 *
                 w.s.lrf.CommonResponse[static_cast<int>(std::nearbyint(std::sqrt(dx * dx + dy * dy) / 100))];
    }
    EXPECT_NEAR(MlReducedChiSquare(w.s, sig.data(), nullptr, 0, 0, 2.0), 0.0, 1e-12);
    // One PM off by 3 sigma(b) sqrt(E): chi-square 9 over one degree of freedom (4 PMs).
    const int b = static_cast<int>(std::nearbyint(std::sqrt(2.0) * 19500 / 100));
    sig[1] += 3.0 * std::sqrt(2.0) * w.s.lrf.ResponseSigma[b];
    EXPECT_NEAR(MlReducedChiSquare(w.s, sig.data(), nullptr, 0, 0, 2.0), 9.0, 1e-9);
    // With gains the signal is divided by the gain first.
    std::vector<double> gain(kMaxPms + 1, 1.0);
    gain[1] = 2.0;
    // Gain 2 times E = 2 times the LRF: dividing by the gain leaves E times the LRF, so the
    // residual is 0 again.
    sig[1] = 2.0 * 2.0 * w.s.lrf.CommonResponse[b];
    EXPECT_NEAR(MlReducedChiSquare(w.s, sig.data(), gain.data(), 0, 0, 2.0), 0.0, 1e-12);
}

// ---- settings -------------------------------------------------------------------------------

TEST(MlSettings, SearchZoneFieldRules) {
    LrfWorld w;
    struct Case {
        const char* typed;
        const char* text;
        const char* message;
    };
    // A whole number below 2000 is raised with a message, one above 40000 is cut without one, and
    // text that is not a whole number is refused.
    const Case cases[] = {{"12000", "12000", ""},
                          {"1500", "2000", "Minimum Search zone is 2000."},
                          {"12.5", "2000", "Invalid input in Search zone. Resetting!"},
                          {"abc", "2000", "Invalid input in Search zone. Resetting!"},
                          {"50000", "40000", ""}};
    for (const Case& c : cases) {
        const CommitOutcome r = CommitAlgField(w.s, "seSearchZone", c.typed);
        EXPECT_EQ(r.text, c.text) << c.typed;
        EXPECT_EQ(r.message, c.message) << c.typed;
        EXPECT_EQ(std::to_string(w.s.settings.alg.seSearchZone), c.text);
    }
    // A change makes the results stale, the LRF stays.
    w.s.flags.SingleResultShown = true;
    w.s.flags.LrfReady = true;
    // The last case left 40000, so 9000 is a real change.
    CommitAlgField(w.s, "seSearchZone", "9000");
    EXPECT_FALSE(w.s.flags.SingleResultShown);
    EXPECT_TRUE(w.s.flags.LrfReady);
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

TEST_F(MlDriver, TooShortLrfIsExtendedAndTheSearchRepeated) {
    // Bins beyond the hand-made 276 come from the detector model's generation.
    w.setLrf(276);
    // The start alone needs bin 275, one more than a span of 276 admits, so the first search ends
    // with code 1 and the driver has to lengthen the LRF and search again.
    w.signalsAt(0, 0, 1.0);
    const MlSimulatedOutcome o = ReconstructMlSimulated(w.s, {0, 0, 0, 0});
    EXPECT_TRUE(o.lrfExtended);
    EXPECT_GT(w.s.lrf.ResponseMaxIndex, 276);
    EXPECT_EQ(o.result.status, 0);
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

TEST_P(MlGridSearchOnEveryLevel, TwoDimensionalLrfGivesThePlainResults) {
    // A 2D table over the 45-degree sector holding the radial response at the cell's distance; the
    // search reads it by folded coordinates, the plain search through ExpectedSignal.
    LrfWorld w;
    w.fourPms();
    const int span = 500;
    w.setLrf(span);
    ASSERT_TRUE(Ensure2DTable(w.s.lrf));
    // The row does not exceed the column, which is the half of the table the folded coordinates
    // use. The last factor raises the value by up to nearly 10 % towards the diagonal, so the
    // table is not purely radial and a wrong fold would show.
    for (int r = 0; r <= span; ++r)
        for (int c = r; c <= span; ++c)
            w.s.lrf.set2D(r, c,
                          testing_lrf::radialResponse(100.0 * std::hypot(r, c), 1000.0, 20000.0) *
                              (1 + 0.1 * r / (c + 1)));
    // Has to be set before the lookup and the event are prepared, as they take the mode from the
    // run state.
    w.s.lrf.Mode2D = true;
    const LrfLookup k = PrepareLookup(w.s, reconstructionFactors(w.s));
    std::mt19937_64 gen(2);
    std::uniform_real_distribution<double> pos(-8000, 8000);
    int found = 0;
    for (int e = 0; e < 10; ++e) {
        const double sx = pos(gen), sy = pos(gen);
        std::vector<double> sig(kMaxPms + 1, 0.0);
        for (int i = 1; i <= 4; ++i)
            sig[i] =
                std::poisson_distribution<int>(ExpectedSignal(k, i, sx, sy, 1.0, LookupKind::Coords2D))(gen);
        const MlEvent ev = PrepareMlEvent(k, w.s.pm, sig.data());
        ASSERT_TRUE(ev.mode2D);
        MlPoint p;
        p.x = sx + 300, p.y = sy - 200;
        const int code = MlGridSearch(ev, 8, 250.0, true, 1000, p);
        // The plain search over the 2D lookup.
        double best = -1e50, bx = sx + 300, by = sy - 200;
        for (int iy = -8; iy <= 8; ++iy)
            for (int ix = -8; ix <= 8; ++ix) {
                const double x = sx + 300 + ix * 250.0, y = sy - 200 + iy * 250.0;
                double A[5], sumA = 0, S = 0;
                for (int i = 1; i <= 4; ++i) {
                    A[i] = ExpectedSignal(k, i, x, y, 1.0, LookupKind::Coords2D);
                    sumA += A[i];
                    S += sig[i];
                }
                double E = std::max(S / sumA, 1e-10), l = 0;
                for (int i = 1; i <= 4; ++i) l += sig[i] * std::log(E * A[i]) - E * A[i];
                if (l >= best) best = l, bx = x, by = y;
            }
        // The half width is 8 x 250 = 2000 um, with the same strict comparison as in plainSearch.
        const bool inside = 2000.0 > std::fabs(sx + 300 - bx) && 2000.0 > std::fabs(sy - 200 - by);
        ASSERT_EQ(code, inside ? kMlFound : kMlOnBorder);
        if (inside) {
            ++found;
            EXPECT_EQ(p.x, bx);
            EXPECT_EQ(p.y, by);
        }
    }
    // More than 5 of the 10 events must end inside, so that the node comparison is really made.
    EXPECT_GT(found, 5);
}

}  // namespace
}  // namespace zarp
