// Least squares fit on hand-made LRFs: per-PM steps and weights, the best-iteration rule, status
// codes, both energy estimates, the total-least-squares root choice, the drivers and the settings.

#include "reconstruction/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "reconstruction/lrf_fixture.h"
#include "session/alg_fields.h"
#include "session/engine_inputs.h"
#include "session/reconstruction_runs.h"

namespace zarp {
namespace {

using testing_lrf::LrfWorld;

// The fit written straight from its definition, over the PMs of the run state, keeping the start
// position and chi-square of every iteration.
struct PlainTrace {
    int status = 0;
    // One entry per iteration that got as far as a chi-square: x[0] and y[0] are the start, x[1]
    // and y[1] the position after the first move.
    std::vector<double> x, y, chi, E;
    double bx = 0, by = 0, bE = 1;
    // Number of the best iteration, counted from 1; 0 means none yet. The fit under test reports
    // the moves made before the best position, hence best - 1 in the comparison.
    int best = 0;
};
// Runs the fit from (x, y). M is indexed by PM number from 1, like the PM arrays of the run state,
// and the LRF tables are read at the truncated bin without interpolation.
PlainTrace plainFit(const RunState& s, const std::vector<double>& M, const LsOptions& o, double x, double y) {
    PlainTrace tr;
    const ResponseStore& r = s.lrf;
    const int mx = r.ResponseMaxIndex;
    auto bin = [&](int k, double px, double py) {
        const double dx = s.pm.X[k] - px, dy = s.pm.Y[k] - py;
        return static_cast<int>(std::trunc(std::sqrt(dx * dx + dy * dy) / 100.0));
    };
    // Energy factor at a position as summed signal over summed LRF: signals of 240 against an LRF
    // sum of 200 give 1.2. E is written on success alone; code 1 is a PM beyond the span, code 2
    // an LRF sum too small to divide by.
    auto mlE = [&](double px, double py, double& E) {
        double sl = 0, sm = 0;
        for (int k = 1; k <= s.pm.Count; ++k) {
            if (!s.pm.Active[k]) continue;
            if (bin(k, px, py) > mx) return 1;
            sl += r.CommonResponse[bin(k, px, py)];
            sm += M[k];
        }
        if (sl < 1e-10) return 2;
        E = sm / sl;
        return 0;
    };
    double E = 1, bestChi = 1e40;
    if (o.reconstructEnergy) {
        tr.status = mlE(x, y, E);
        // The weights below divide by sqrt(E), so a start without light has to end here. The sum
        // of the signals stays the same through the fit, so this first estimate catches a dark
        // event.
        if (tr.status == 0 && E < 1e-10) tr.status = 2;
        if (tr.status) return tr;
    }
    tr.bx = x, tr.by = y, tr.bE = E;
    // A pass judges the position it starts from and then moves on. The position reached by the
    // last pass is therefore not judged and cannot become the result.
    for (int t = 1; t <= o.maxIterations; ++t) {
        double chi = 0, sK = 0, sx = 0, sy = 0;
        for (int k = 1; k <= s.pm.Count; ++k) {
            if (!s.pm.Active[k]) continue;
            const double dx = s.pm.X[k] - x, dy = s.pm.Y[k] - y, d = std::sqrt(dx * dx + dy * dy);
            const int b = bin(k, x, y);
            if (b > mx) {
                tr.status = 1;
                return tr;
            }
            const double L = r.CommonResponse[b];
            const double res = M[k] - E * L;
            // An LRF of 0 leaves w at 0, so the PM adds nothing to chi, sx, sy or sK, however
            // large its residual is.
            double w = 0, D = 1e-10;
            if (L != 0) {
                // The sigma of the table belongs to E = 1; for light scaled by E it grows with
                // sqrt(E), as counting noise does.
                w = 1 / (std::sqrt(E) * r.ResponseSigma[b]);
                D = std::fabs(r.ResponseSlope[b]);
            }
            chi += (res * w) * (res * w);
            if (D < 1e-10) D = 1e-10;
            double p = res / D;
            // Linear estimate of the distance that would explain the residual: too much light
            // gives p > 0 and a step towards the PM, too little a step away. With res = 300 and a
            // slope of 0.5 the raw 600 um is cut to stepCap if that is smaller.
            p = std::max(-o.stepCap, std::min(o.stepCap, p));
            // The direction is (dx, dy) / d. Below 1 um the divisor stays at 1, so a PM exactly at
            // the position gives 0 instead of 0 / 0.
            const double dd = std::max(d, 1.0);
            // A PM counts in proportion to its chi-square term and its slope, so the worst-fitting
            // PMs on steep parts of the LRF steer the move.
            const double K = (res * w) * (res * w) * D;
            sx += K * (p * dx / dd);
            sy += K * (p * dy / dd);
            sK += K;
        }
        tr.x.push_back(x), tr.y.push_back(y), tr.chi.push_back(chi), tr.E.push_back(E);
        // The negated form makes a NaN chi-square count as no improvement. With exitAfter = 3 and
        // the best at iteration 4, iterations 5 and 6 may fail to improve and the loop ends at 7,
        // since 7 - 4 = 3.
        if (!(chi < bestChi)) {
            if (t - tr.best >= o.exitAfter) break;
        } else {
            bestChi = chi, tr.bx = x, tr.by = y, tr.bE = E, tr.best = t;
        }
        // The terms of sK are not negative, so a sum near 0 means that no PM has both a noticeable
        // weight and a residual, and there is no mean step to form.
        if (std::fabs(sK) < 1e-10) {
            tr.status = 2;
            return tr;
        }
        // The move is the weighted mean of the partial steps, so it is no longer than stepCap.
        // Both coordinates change after the PM loop, because the PMs of one pass must see the same
        // position.
        x += sx / sK;
        y += sy / sK;
        if (o.reconstructEnergy) {
            tr.status = mlE(x, y, E);
            if (tr.status) return tr;
        }
    }
    return tr;
}

LsOptions options(int maxIt, int exitAfter, bool energy) {
    LsOptions o;
    o.maxIterations = maxIt;
    o.exitAfter = exitAfter;
    o.reconstructEnergy = energy;
    return o;
}

struct LsWorld : ::testing::Test {
    LrfWorld w;
    void SetUp() override {
        w.fourPms();
        lrf(1500);
        w.s.settings.sim.coAlgorithmSelector = kLeastSquares;
    }
    // A bright LRF: the fit assumes energy factors near 1, and high counts keep rounding small.
    void lrf(int span) { w.setLrf(span, 1e5); }
    // Takes signals indexed by PM number from 1. The event is prepared from the run state as it is
    // now, so a test that changes the LRF or the active PMs calls this again.
    LsEvent eventOf(const std::vector<double>& sig) { return PrepareLsEvent(w.s, sig.data()); }
};

TEST_F(LsWorld, SameResultsAsThePlainFormulasAndTheBestIterationRule) {
    std::mt19937_64 gen(65);
    std::uniform_real_distribution<double> pos(-15000, 15000), off(-4000, 4000);
    w.s.host = &w.host;
    // Counts the fits whose best position is not the start; without it the test could pass on fits
    // that do not improve.
    int improvedLater = 0;
    for (int e = 0; e < 60; ++e) {
        const double sx = pos(gen), sy = pos(gen);
        std::vector<double> sig(kMaxPms + 1, 0.0);
        for (int k = 1; k <= 4; ++k) sig[k] = std::poisson_distribution<int>(w.expected(k, sx, sy, 1.2))(gen);
        const LsEvent ev = eventOf(sig);
        for (const bool energy : {false, true}) {
            // The mix reaches both ends of the loop: with 5 iterations and exitAfter 15 (e = 3)
            // the limit has to stop it, with 1000 and 3 (e = 2) the exit rule can.
            const LsOptions o = options(e % 3 == 0 ? 5 : 1000, e % 2 ? 15 : 3, energy);
            const double x0 = sx + off(gen), y0 = sy + off(gen);
            double x = x0, y = y0;
            const LsFit f = LeastSquaresFit(ev, o, x, y);
            const PlainTrace ref = plainFit(w.s, sig, o, x0, y0);
            ASSERT_EQ(f.status, ref.status) << "event " << e;
            if (f.status) continue;
            // The comparison is exact: the fit has to round as the reference does, so even a
            // reordered sum could show here.
            EXPECT_EQ(f.x, ref.bx);
            EXPECT_EQ(f.y, ref.by);
            EXPECT_EQ(f.energyFactor, ref.bE);
            EXPECT_EQ(f.iterations, ref.best - 1);
            // The result is the start of the iteration with the lowest chi-square (the first of equals).
            size_t arg = 0;
            for (size_t t = 1; t < ref.chi.size(); ++t)
                if (ref.chi[t] < ref.chi[arg]) arg = t;
            EXPECT_EQ(f.x, ref.x[arg]);
            EXPECT_EQ(f.chiSquare, ref.chi[arg]);
            improvedLater += arg > 0;
        }
    }
    EXPECT_GT(improvedLater, 20);
}

TEST_F(LsWorld, OneIterationGivesTheStartWithItsChiSquare) {
    const auto sig = w.signalsAt(3000, 2000, 1.0);
    double x = 0, y = 0;
    const LsFit f = LeastSquaresFit(eventOf(sig), options(1, 15, false), x, y);
    EXPECT_EQ(f.status, kLsOk);
    EXPECT_EQ(f.x, 0.0);
    EXPECT_EQ(f.y, 0.0);
    EXPECT_EQ(f.iterations, 0);
    EXPECT_EQ(f.chiSquare, plainFit(w.s, sig, options(1, 15, false), 0, 0).chi[0]);
    // The fit itself moved on: its last move is not part of the result.
    EXPECT_NE(x, 0.0);
}

TEST_F(LsWorld, ConvergesToTheSource) {
    const auto sig = w.signalsAt(3000, -2000, 1.1);
    double x = 0, y = 0;
    const LsFit f = LeastSquaresFit(eventOf(sig), options(1000, 15, true), x, y);
    EXPECT_EQ(f.status, kLsOk);
    EXPECT_NEAR(f.x, 3000, 20);
    EXPECT_NEAR(f.y, -2000, 20);
    EXPECT_NEAR(f.energyFactor, 1.1, 0.01);
}

TEST_F(LsWorld, PmAtTheCurrentPositionGivesNoStep) {
    // PM 1 sits at the start: d = 0 gives d' = 1 and a zero step, so the first move is along the
    // axis to PM 2 only, and nothing is NaN.
    w.setPms({{0, 0}, {10000, 0}});
    lrf(1500);
    std::vector<double> sig(kMaxPms + 1, 0.0);
    sig[1] = 500;
    // Half as much light again as expected gives PM 2 a positive residual, so the step goes
    // towards it, in +x. A residual at PM 1 adds to the weight sum but not to the step, which
    // shortens the move.
    sig[2] = 1.5 * w.expected(2, 0, 0);
    double x = 0, y = 0;
    const LsFit f = LeastSquaresFit(eventOf(sig), options(1, 15, false), x, y);
    EXPECT_EQ(f.status, kLsOk);
    EXPECT_GT(x, 0.0);
    EXPECT_EQ(y, 0.0);
    const PlainTrace ref = plainFit(w.s, sig, options(2, 15, false), 0, 0);
    ASSERT_EQ(ref.x.size(), 2u);
    EXPECT_EQ(x, ref.x[1]);
}

TEST_F(LsWorld, ZeroLrfBinContributesNothing) {
    // PM 4's bins hold 0: weight 0 and no step, so with the energy fixed the fit is the one without it.
    w.setPms({{-8000, 0}, {0, -9000}, {-6000, -6000}, {19500, 19500}});
    // The signals are taken before the bins are cleared, so PM 4 keeps light that the LRF no
    // longer explains, and the weight of 0 must hide it. Seen from the start and from the source,
    // the other PMs lie within bin 106, outside the cleared range.
    const auto sig = w.signalsAt(2000, 1000, 1.0);
    for (int b = 230; b <= 300; ++b) w.s.lrf.CommonResponse.set(b, 0.0);  // PM 4: bins 254 to 275
    double x = 0, y = 0;
    const LsFit with = LeastSquaresFit(eventOf(sig), options(3, 15, false), x, y);
    w.s.pm.Active[4] = false;
    double x2 = 0, y2 = 0;
    const LsFit without = LeastSquaresFit(eventOf(sig), options(3, 15, false), x2, y2);
    ASSERT_EQ(with.status, kLsOk);
    EXPECT_EQ(x, x2);
    EXPECT_EQ(y, y2);
    EXPECT_EQ(with.chiSquare, without.chiSquare);
    EXPECT_NE(x, 0.0);
}

TEST_F(LsWorld, StatusCodes) {
    const auto sig = w.signalsAt(0, 0, 1.0);
    // A PM beyond the span: status 1, the position stays where the fit stopped.
    lrf(270);
    double x = 0, y = 0;
    // The PMs are 27577 um from the origin, bin 275, beyond a span of 270. Without energy the PM
    // loop finds this, with energy the first energy estimate does.
    EXPECT_EQ(LeastSquaresFit(eventOf(sig), options(10, 15, false), x, y).status, kLsLrfTooShort);
    EXPECT_EQ(LeastSquaresFit(eventOf(sig), options(10, 15, true), x, y).status, kLsLrfTooShort);
    EXPECT_EQ(x, 0.0);
    // No LRF at any PM: with energy the LRF sum vanishes, without it all step weights do.
    lrf(1500);
    for (int b = 0; b <= 1500; ++b) w.s.lrf.CommonResponse.set(b, 0.0);
    EXPECT_EQ(LeastSquaresFit(eventOf(sig), options(10, 15, true), x, y).status, kLsBadEnergy);
    EXPECT_EQ(LeastSquaresFit(eventOf(sig), options(10, 15, false), x, y).status, kLsBadEnergy);
    // No light: the energy factor is 0.
    lrf(1500);
    std::vector<double> none(kMaxPms + 1, 0.0);
    EXPECT_EQ(LeastSquaresFit(eventOf(none), options(10, 15, true), x, y).status, kLsBadEnergy);
}

TEST_F(LsWorld, PartialStepsAreCapped) {
    const auto sig = w.signalsAt(5000, 0, 1.0);
    w.s.host = &w.host;
    // Both iterations move, the last one too, which is why the bound below is 2 um and not 1.
    LsOptions o = options(2, 15, false);
    o.stepCap = 1.0;
    double x = 0, y = 0;
    LeastSquaresFit(eventOf(sig), o, x, y);
    // Every partial step is at most 1 um, so is their weighted average.
    EXPECT_LE(std::hypot(x, y), 2.0 + 1e-12);
    EXPECT_GT(x, 0.0);
}

// ---- total least squares energy fit ---------------------------------------------------------

struct TlsCase {
    const char* name;
    // x and y hold the points; u and v go with them as weights of the two coordinates, so a tiny v
    // takes a point nearly out of the fit. E0 is the slope the combined weights are formed with.
    std::vector<double> x, y, u, v;
    double E0;
    double slope;  // computed independently from the formulas
};

class TlsRoots : public ::testing::TestWithParam<TlsCase> {};

// The slope equation has two roots, a1 and a2. The cases cover the choice: a1 if it is positive
// and has the smaller residual, otherwise a2, whatever its sign.
TEST_P(TlsRoots, ChoosesTheRootByItsSignAndResidual) {
    const TlsCase& c = GetParam();
    TestHost host;
    const double a = TotalLeastSquaresSlope(host, static_cast<int>(c.x.size()), c.x.data(), c.y.data(),
                                            c.u.data(), c.v.data(), c.E0);
    // Relative for slopes above 1, absolute below: 4.03 is checked to 4e-9, and -8.3e-7 to 1e-9,
    // about 0.1 % of it.
    EXPECT_NEAR(a, c.slope, 1e-9 * std::max(1.0, std::fabs(c.slope)));
}

INSTANTIATE_TEST_SUITE_P(
    Tls, TlsRoots,
    ::testing::Values(
        // a1 = -0.1253 is negative: a2.
        TlsCase{"FirstRootNegative", {2, 5}, {20, 20}, {0.01, 0.5}, {0.01, 1}, 1.0, 4.026697709631003},
        // a1 = 0.0810 positive with the smaller residual (4.18e5 against 7.55e5 for a2 = -12.35).
        TlsCase{"FirstRootPositiveAndBetter",
                {1, 5, 10, 2},
                {50, 10, 0, 100},
                {1000, 0.1, 100, 0.001},
                {1000, 0.01, 100, 0.001},
                0.1,
                0.08096703397893805},
        // a1 = 1296.4 positive but its residual 3.06e11 exceeds a2's 62.5: a2, although negative.
        TlsCase{"FirstRootPositiveButWorse",
                {2, 2, 0.5, 100},
                {50, 5, 0, 0},
                {0.1, 0.01, 1000, 1000},
                {100, 1000, 0.001, 1000},
                2.0,
                -8.294446008469797e-07}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(TlsEnergy, NegativeDiscriminantAbandonsTheRun) {
    TestHost host;
    const std::vector<double> x{5, 5, 100, 100}, y{50, 2, 2, 50}, u{10, 10, 10, 100}, v{100, 0.1, 100, 1};
    EXPECT_THROW(TotalLeastSquaresSlope(host, 4, x.data(), y.data(), u.data(), v.data(), 1.0),
                 CommandAbandoned);
    EXPECT_EQ(host.lastMessage(), "Negative discriminant!");
}

TEST(TlsEnergy, ZeroBackgroundSigmaLetsTheOriginDominate) {
    // With iSigmaBackground = 0 every v is 1e-10: the PM weights are about 1e-10 against the origin's
    // 10000 / (100 E0^2 + 100), the means are ~0, and the slope is the line through the origin,
    // sum x y / sum x^2.
    TestHost host;
    const std::vector<double> x{120, 300, 80, 40}, y{250, 590, 170, 75}, u{0.09, 0.06, 0.11, 0.16},
        v(4, 1e-10);
    // The sums come to 223600 and 112400, so the expected slope is 1.9893, not the E0 of 2 passed
    // in.
    double sxy = 0, sxx = 0;
    for (int k = 0; k < 4; ++k) sxy += x[k] * y[k], sxx += x[k] * x[k];
    const double a = TotalLeastSquaresSlope(host, 4, x.data(), y.data(), u.data(), v.data(), 2.0);
    EXPECT_NEAR(a, sxy / sxx, 1e-6 * sxy / sxx);
}

TEST_F(LsWorld, FitEnergyFollowsTheLight) {
    w.s.host = &w.host;
    const auto sig = w.signalsAt(1000, 500, 0.9);
    LsOptions o = options(1000, 15, true);
    o.fitEnergy = true;
    o.sigmaBackground = 3;
    o.host = &w.host;
    double x = 0, y = 0;
    const LsFit f = LeastSquaresFit(eventOf(sig), o, x, y);
    EXPECT_EQ(f.status, kLsOk);
    EXPECT_NEAR(f.energyFactor, 0.9, 0.01);
    EXPECT_NEAR(f.x, 1000, 50);
}

// ---- drivers --------------------------------------------------------------------------------

TEST_F(LsWorld, SimulatedDriverRestoresTheCoGOnBadEnergy) {
    w.s.settings.sim.cbReconstructEnenrgy = true;
    std::vector<double> none(kMaxPms + 1, 0.0);
    // The driver takes the signals from the run state, not as an argument. Cleared hits make the
    // energy factor 0, and the given centre of gravity must come back unchanged.
    w.s.signals.Hits.fill(0);
    const LsSimulatedOutcome o = ReconstructLsSimulated(w.s, 1234, -567);
    EXPECT_EQ(o.result.status, kLsBadEnergy);
    EXPECT_EQ(o.result.x, 1234);
    EXPECT_EQ(o.result.y, -567);
    EXPECT_EQ(o.result.method, kLeastSquares);
}

TEST_F(LsWorld, SimulatedDriverAtTheFullSpanRestoresTheCoG) {
    // The table already has its last bin, so the driver cannot extend it. From x = 450000 um even
    // the nearest PMs are about 430900 um away, bin 4309.
    lrf(kResponseLastBin);
    w.signalsAt(0, 0, 1.0);
    const LsSimulatedOutcome o = ReconstructLsSimulated(w.s, 450000, 0);
    EXPECT_EQ(o.result.status, kLsLrfTooShort);
    EXPECT_EQ(o.result.x, 450000);
    EXPECT_FALSE(o.lrfExtended);
}

TEST_F(LsWorld, SimulatedDriverExtendsAShortLrf) {
    lrf(280);
    w.signalsAt(2000, 0, 1.0);
    // From x = 2000 the farther PMs are 29026 um away, bin 290, so 280 bins fail at the start and
    // the driver has to lengthen the LRF and fit again.
    const LsSimulatedOutcome o = ReconstructLsSimulated(w.s, 2000, 0);
    EXPECT_TRUE(o.lrfExtended);
    EXPECT_GT(w.s.lrf.ResponseMaxIndex, 280);
    EXPECT_EQ(o.result.status, kLsOk);
    EXPECT_NEAR(o.result.x, 2000, 300);
}

TEST_F(LsWorld, SimulatedDriverResult) {
    w.s.settings.sim.cbReconstructEnenrgy = true;
    w.s.settings.sim.iNE = 1000;
    w.signalsAt(-3000, 1000, 1.2);
    const LsSimulatedOutcome o = ReconstructLsSimulated(w.s, 0, 0);
    EXPECT_EQ(o.result.status, kLsOk);
    EXPECT_EQ(o.result.lsEnergyMode, 0);
    EXPECT_NEAR(o.result.x, -3000, 30);
    EXPECT_NEAR(o.result.energyFactor, 1.2, 0.01);
    EXPECT_EQ(o.result.energy, std::llround(1000 * o.result.energyFactor));
    EXPECT_GT(o.result.iterations, 0);
}

TEST(LsLoaded, RejectionLogLines) {
    EXPECT_EQ(LsRejectLogLine(kLsLrfTooShort, 5), ">Too short response: ignoring event #5");
    EXPECT_EQ(LsRejectLogLine(kLsBadEnergy, 12), ">Bad energy: ignoring event #12");
    EXPECT_EQ(LsRejectLogLine(kLsOk, 12), "");
}

TEST_F(LsWorld, IndividualLrfsInExperimentalModeUseTheirOwnTablesWithoutGains) {
    // Individual tables twice the common one; gains of 2 known to the reconstruction.
    w.s.lrf.UseIndividual = true;
    w.s.lrf.IndividualResponses.assign(5, TResponse{});
    w.s.lrf.IndividualSigmas.assign(5, TResponse{});
    w.s.lrf.IndividualSlopes.assign(5, TResponse{});
    for (int k = 1; k <= 4; ++k)
        for (int b = 0; b <= 1500; ++b) w.s.lrf.IndividualResponses[k].set(b, 2 * w.s.lrf.CommonResponse[b]);
    w.s.settings.sim.cbuseGains = w.s.settings.sim.cbKnowsGains = true;
    for (int k = 1; k <= 4; ++k) w.s.pm.Gain[k] = 2.0;
    std::vector<double> sig(kMaxPms + 1, 10.0);
    w.s.flags.SimulationMode = false;
    const LsEvent exp = PrepareLsEvent(w.s, sig.data());
    // The arrays of the event start at 0, so index 0 is PM 1. The signal stays 10 although the
    // gain is known, and L points into the run state's table, not to a copy, so that table must
    // outlive the event.
    EXPECT_EQ(exp.M[0], 10.0);
    EXPECT_EQ(exp.L[0], w.s.lrf.IndividualResponses[1].data());
    w.s.flags.SimulationMode = true;
    const LsEvent sim = PrepareLsEvent(w.s, sig.data());
    // In simulation mode the gain is divided out, 10 / 2 = 5, and the common table is used
    // although UseIndividual is still set.
    EXPECT_EQ(sim.M[0], 5.0);
    EXPECT_EQ(sim.L[0], w.s.lrf.CommonResponse.data());
}

// ---- settings -------------------------------------------------------------------------------

TEST(LsSettings, FieldRules) {
    LrfWorld w;
    struct Case {
        const char* control;
        const char* typed;
        const char* text;
        const char* message;
    };
    // A whole number below the minimum is raised to it without a message; text that is not a whole
    // number, 1.5 and the empty string included, gives the default with a message. The cases share
    // one run state, so the last value committed for a field stays.
    const Case cases[] = {
        {"iMaxNumberIterationsMLS", "200", "200", ""},
        {"iMaxNumberIterationsMLS", "0", "1", ""},
        {"iMaxNumberIterationsMLS", "-5", "1", ""},
        {"iMaxNumberIterationsMLS", "x", "1000",
         "Invalid input in Maximum number of iterations. Setting to 1000"},
        {"iMLSexitCriterium", "0", "1", ""},
        {"iMLSexitCriterium", "1.5", "15", "Invalid input in Exit iterations criterium. Setting to 15"},
        {"iDerAvRange", "2500", "2500", ""},
        {"iDerAvRange", "", "1000", "Invalid input in average range. Setting to 1000"},
        {"iPartialStepCap", "abc", "10000", "Invalid input in partial step cap. Setting to 10000"},
        {"iPartialStepCap", "500", "500", ""},
        {"iSigmaBackground", "7", "7", ""},
        {"iSigmaBackground", "-3", "0", ""},
        {"iSigmaBackground", "q", "0", "Invalid input in Sigma background. Setting to 0"},
    };
    for (const Case& c : cases) {
        const CommitOutcome r = CommitAlgField(w.s, c.control, c.typed);
        EXPECT_EQ(r.text, c.text) << c.control << " " << c.typed;
        EXPECT_EQ(r.message, c.message) << c.control << " " << c.typed;
    }
    EXPECT_EQ(w.s.settings.alg.iPartialStepCap, 500);
}

TEST(LsSettings, AChangedFieldMakesTheResultsStale) {
    LrfWorld w;
    auto& flags = w.s.flags;
    flags.SingleResultShown = true;
    CommitAlgField(w.s, "iMLSexitCriterium", std::to_string(w.s.settings.alg.iMLSexitCriterium));
    EXPECT_TRUE(flags.SingleResultShown);           // the same value
    CommitAlgField(w.s, "iMLSexitCriterium", "x");  // the stated 15 is the current value
    EXPECT_TRUE(flags.SingleResultShown);
    CommitAlgField(w.s, "iMLSexitCriterium", "40");
    EXPECT_FALSE(flags.SingleResultShown);

    flags.SingleResultShown = true;
    // During start-up the value is stored but the shown result stays valid, so filling in the
    // fields does not clear it.
    flags.StartingUp = true;
    CommitAlgField(w.s, "iPartialStepCap", "77");
    EXPECT_EQ(w.s.settings.alg.iPartialStepCap, 77);
    EXPECT_TRUE(flags.SingleResultShown);
    flags.StartingUp = false;

    // The pending edit belongs to the window; a name the group does not have changes nothing.
    flags.EditPending = true;
    const CommitOutcome none = CommitAlgField(w.s, "iNN", "5");
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.message, "");
    CommitAlgField(w.s, "iDerAvRange", "300");
    EXPECT_TRUE(flags.EditPending);
}

TEST(LsSettings, EnergyChoiceSwitchesTheFitAndTheBackgroundField) {
    LrfWorld w;
    EXPECT_FALSE(cbMinimizeEnergy(w.s));
    EXPECT_FALSE(SigmaBackgroundEnabled(w.s));
    SetEnergyLs(w.s, 1);
    EXPECT_TRUE(cbMinimizeEnergy(w.s));
    EXPECT_TRUE(SigmaBackgroundEnabled(w.s));
    // The options are built from the settings at the time of the call, so they have to be fetched
    // again after a change.
    EXPECT_TRUE(LsOptionsFrom(w.s).fitEnergy);
    SetEnergyLs(w.s, 0);
    EXPECT_FALSE(LsOptionsFrom(w.s).fitEnergy);
}

}  // namespace
}  // namespace zarp
