// Photon tracking: detection below a PM, solid-angle fractions, refraction, the u clamp, the order of
// the random draws, the read-out region, and the PM search grid against the plain ordered search.

#include "optics/photon_tracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "optics/pm_response.h"
#include "session/engine_inputs.h"
#include "session/pm_response_commands.h"
#include "session/run_state.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Hands out the scripted numbers in order and counts the draws; 0.5 once the script is used up.
struct ScriptedGen {
    std::deque<double> script;
    int draws = 0;
    double Uniform() {
        ++draws;
        if (script.empty()) return 0.5;
        const double v = script.front();
        script.pop_front();
        return v;
    }
};

// u for a photon that lands R from the source without refraction.
double uForRadius(double L, double R) {
    return L / std::sqrt(L * L + R * R);
}

struct TrackingFixture : ::testing::Test {
    TestHost host;
    RunState s{host};
    PhotonTables t;
    PhotonEvent ev;

    // One round PM of 36 mm at the origin, 16 mm above the source plane.
    void onePm() {
        s.pm.Count = 1;
        s.pm.X[1] = 0;
        s.pm.Y[1] = 0;
        s.pm.Active[1] = true;
        s.settings.det.cbPMTshape = 0;
        s.settings.det.iPMTd = 36000;
    }
    void prepare(bool regionLimit = false) {
        PreparePhotonTables(s, t, regionLimit);
        ev = MakePhotonEvent(s);
        ResetPhotonEvent(t, ev);
    }
};

TEST_F(TrackingFixture, PhotonBelowTheCentreIsAlwaysDetectedWithUnitProbability) {
    onePm();
    s.settings.sim.eEffDP = {"1", 1.0};
    prepare();
    // Nearly vertical photons in every azimuth, and the acceptance draw at its largest value.
    for (double phi : {0.0, 0.25, 0.5, 0.999}) {
        ScriptedGen g{{0.9999999, phi, 0.99999999}};
        EXPECT_EQ(TracePhoton(t, ev, g, 0.0, 0.0), 1);
        EXPECT_EQ(g.draws, 3);
    }
    EXPECT_EQ(s.signals.Hits[1], 4);
}

// Fraction reaching a round 36 mm PM 16 mm above the source: its solid angle over 2 pi,
// 1 - 16000 / sqrt(16000^2 + 18000^2) = 0.3356. Bounds are 5 binomial standard deviations.
TEST_F(TrackingFixture, DetectedFractionFollowsTheSolidAngle) {
    onePm();
    const double p = 1.0 - 16000.0 / std::sqrt(16000.0 * 16000.0 + 18000.0 * 18000.0);
    struct Case {
        double effDP;
        int photons;
    };
    for (Case c : {Case{1.0, 400000}, Case{0.05, 2000000}}) {
        s.settings.sim.eEffDP = {"x", c.effDP};
        prepare();
        s.rng.ResetToSeed(12345);
        for (int i = 0; i < c.photons; ++i) TracePhoton(t, ev, s.rng, 0.0, 0.0);
        const double expected = p * c.effDP;
        const double sigma = std::sqrt(expected * (1 - expected) / c.photons);
        EXPECT_NEAR(static_cast<double>(s.signals.Hits[1]) / c.photons, expected, 5 * sigma) << c.effDP;
    }
}

// The batch form keeps the default generator in a register; it must consume the same stream and give
// the same hits as photon-by-photon tracking, with either generator.
TEST_F(TrackingFixture, BatchTracingEqualsPhotonByPhotonTracing) {
    onePm();
    s.settings.sim.cbOutWin = true;
    s.settings.sim.eEffDP = {"0.3", 0.3};
    for (bool ran2 : {false, true}) {
        prepare();
        s.rng.UseRan2 = ran2;
        s.rng.ResetToSeed(4242);
        const int32_t batch = TracePhotons(t, ev, s.rng, 3000.0, -2000.0, 50000);
        const int32_t hits = s.signals.Hits[1];
        const double next = s.rng.Uniform();
        ResetPhotonEvent(t, ev);
        s.rng.ResetToSeed(4242);
        int32_t single = 0;
        for (int i = 0; i < 50000; ++i) single += TracePhoton(t, ev, s.rng, 3000.0, -2000.0) != 0;
        EXPECT_EQ(batch, single) << ran2;
        EXPECT_EQ(s.signals.Hits[1], hits) << ran2;
        EXPECT_EQ(s.rng.Uniform(), next) << ran2;
        EXPECT_GT(batch, 0);
    }
    Rng a;
    a.ResetToSeed(17);
    LcgStream l{a.LcgSeed};
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(l.Uniform(), a.Lcg());
}

// An event's Philox stream through the program's generator: the batch draws the same numbers and
// gives the same hits as photon-by-photon tracking from the same event.
TEST_F(TrackingFixture, BatchTracingFromAnEventStreamEqualsPhotonByPhotonTracing) {
    onePm();
    s.settings.sim.cbOutWin = true;
    s.settings.sim.eEffDP = {"0.3", 0.3};
    prepare();
    s.rng.StartEventStream(4242, 1, 9);
    const int32_t batch = TracePhotons(t, ev, s.rng, 3000.0, -2000.0, 50000);
    const int32_t hits = s.signals.Hits[1];
    const uint64_t drawn = s.rng.Philox.Position();
    ResetPhotonEvent(t, ev);
    s.rng.StartEventStream(4242, 1, 9);
    int32_t single = 0;
    for (int i = 0; i < 50000; ++i) single += TracePhoton(t, ev, s.rng, 3000.0, -2000.0) != 0;
    EXPECT_EQ(batch, single);
    EXPECT_EQ(s.signals.Hits[1], hits);
    EXPECT_EQ(s.rng.Philox.Position(), drawn);
    EXPECT_GT(batch, 0);
}

// The azimuth's cosine and sine agree with extended-precision library values to about one unit in
// the last place over the whole turn, table steps and their neighbours included.
TEST(SinCosOfTurn, AgreesWithTheLibraryOverTheTurn) {
    double worst = 0.0;
    auto check = [&](double turn) {
        const SinCos r = sinCosOfTurn(turn);
        const long double phi = static_cast<long double>(2.0 * kPi7Decimals) * turn;
        worst = std::max({worst, static_cast<double>(std::fabs(r.c - std::cos(phi))),
                          static_cast<double>(std::fabs(r.s - std::sin(phi)))});
    };
    for (int i = 0; i <= 1000000; ++i) check(i / 1000000.0);
    for (int i = 0; i <= AzimuthTable::kSteps; ++i)
        for (double d : {-0x1p-40, 0.0, 0x1p-40, 0.5 / AzimuthTable::kSteps})
            check(std::clamp(static_cast<double>(i) / AzimuthTable::kSteps + d, 0.0, 1.0));
    EXPECT_LT(worst, 2.5e-16);
}

TEST_F(TrackingFixture, RefractionShortensTheLandingRadius) {
    t.L = 16000;
    t.T = 5000;
    t.LminusT = 11000;
    const double u45 = std::cos(kPi / 4);
    t.refraction = false;
    EXPECT_NEAR(LandingRadius(t, 1.5, u45), 16000.0, 1e-6);
    t.refraction = true;
    // 11000 + 5000 tan(asin(sin 45 / 1.5)) = 11000 + 5000 tan(28.13 deg)
    EXPECT_NEAR(LandingRadius(t, 1.5, u45), 13673.0, 1.0);
}

TEST_F(TrackingFixture, TinyDirectionCosineIsClampedWithoutDivisionByZero) {
    onePm();
    s.settings.sim.eEffDP = {"1", 1.0};
    s.settings.sim.cbOutWin = true;
    s.optics.FresnelAbsorption = true;
    s.optics.WindowMu = 0.01;
    prepare();
    for (double u : {0.0, 1e-9, 9.9e-8}) {
        ScriptedGen g{{0.0, 0.0, u, 0.0}};
        EXPECT_EQ(TracePhoton(t, ev, g, 0.0, 0.0), 0);
        EXPECT_TRUE(std::isfinite(LandingRadius(t, t.optics.n, u < 1e-7 ? 1e-7 : u)));
    }
    EXPECT_GT(LandingRadius(t, 1.45, 1e-7), 1e9);  // far off the array, not NaN or infinite
}

// Every option on: each draw feeds exactly one test. A case rejects at one draw (probability 0.5,
// drawn 0.9) while all others pass (drawn 0.1); the draws used show where the photon stopped.
TEST_F(TrackingFixture, RandomDrawsFeedTheTestsInTheStatedOrder) {
    onePm();
    s.settings.sim.eEffDP = {"0.5", 0.5};
    s.settings.optics.cbAngleIndependent = false;        // grid simulated per photon
    s.settings.optics.eGridNormTransm = {"0.25", 0.25};  // g = 0.5: grid passes with 0.5 at u = 1
    s.optics.FresnelAbsorption = true;
    s.optics.PhiThetaLoaded = s.optics.PhiThetaActive = true;
    for (auto& row : s.optics.PhiThetaFilter) row.fill(1.0);
    s.optics.AngularTable.fill(1.0);
    s.flags.AngularLoaded = true;
    s.settings.sim.cbApplyAngular = true;
    s.settings.sim.cbApplyArea = true;
    s.pm.AreaMaps[1].cell.fill(1.0);
    std::string err;
    ASSERT_TRUE(BuildPhsTable({{0.5, 1}, {1.0, 2}, {1.5, 1}}, s.optics, err));
    s.flags.PhsLoaded = true;
    s.settings.sim.cbUsePHS = true;

    const double u = 0.99999999;
    struct Case {
        const char* stage;
        int rejectAt;  // index of the rejecting draw, -1: none
        int draws;
    };
    const Case cases[] = {{"acceptance", 0, 1}, {"grid", 3, 4}, {"window", 4, 5},   {"phi-theta", 5, 6},
                          {"angular", 6, 7},    {"area", 7, 8}, {"detected", -1, 9}};
    for (const Case& c : cases) {
        // Probabilities of the stages after acceptance are set to 0.5 through their tables.
        for (auto& row : s.optics.PhiThetaFilter) row.fill(c.rejectAt == 5 ? 0.5 : 1.0);
        s.optics.AngularTable.fill(c.rejectAt == 6 ? 0.5 : 1.0);
        s.pm.AreaMaps[1].cell.fill(c.rejectAt == 7 ? 0.5 : 1.0);
        s.optics.WindowMu = c.rejectAt == 4 ? std::log(2.0) / (5.0 * 0.92) : 0.0;  // well below 0.9
        prepare();
        std::deque<double> script = {0.1, 0.0, u, 0.1, 0.1, 0.1, 0.1, 0.1, 1.0};
        if (c.rejectAt >= 0) script[c.rejectAt] = 0.9;
        if (c.rejectAt == 3) script[3] = 0.6;  // grid probability is (1 - 0.5)(1 - 0.5) = 0.25
        ScriptedGen g{script};
        const int pm = TracePhoton(t, ev, g, 0.0, 0.0);
        EXPECT_EQ(g.draws, c.draws) << c.stage;
        EXPECT_EQ(pm, c.rejectAt < 0 ? 1 : 0) << c.stage;
        if (c.rejectAt < 0) {
            EXPECT_DOUBLE_EQ(s.signals.Amplitude[1], 1.5);  // last entry for U = 1
        }
    }
}

TEST_F(TrackingFixture, ActiveRingsDropFarPhotonsBeforeThePmSearch) {
    s.pm.Count = 2;
    s.pm.X[1] = 0, s.pm.Y[1] = 0, s.pm.X[2] = 60000, s.pm.Y[2] = 0;
    s.pm.Active[1] = s.pm.Active[2] = true;
    s.settings.det.iPMTd = 36000;
    s.settings.det.lbActiveMode = 0;
    s.settings.det.iNumRings = 1;
    s.settings.det.iOFFPMT = 39000;
    s.pm.MainPmX = s.pm.MainPmY = 0;
    s.settings.sim.eEffDP = {"1", 1.0};
    const double u = uForRadius(16000, 58000);  // lands on PM 2, 1000 um beyond pitch + h
    for (bool square : {true, false}) {
        s.settings.det.lbCellType = square ? 0 : 1;
        for (bool limit : {false, true}) {
            prepare(limit);
            ScriptedGen g{{0.0, 0.0, u}};
            EXPECT_EQ(TracePhoton(t, ev, g, 0.0, 0.0), limit ? 0 : 2) << square << limit;
        }
        prepare(true);
        ScriptedGen g{{0.0, 0.0, uForRadius(16000, 56500)}};  // inside the reach
        EXPECT_EQ(TracePhoton(t, ev, g, 0.0, 0.0), 2);
    }
}

// The grid must name the PM the ordered search names, for every shape and array, with some PMs
// switched off and points everywhere including outlines and outside the array.
TEST_F(TrackingFixture, SearchGridFindsTheSamePmAsTheOrderedSearch) {
    struct Layout {
        int arrangement;
        int shape;
    };
    s.rng.ResetToSeed(7);
    for (Layout l : {Layout{kArrangement4, 0}, Layout{kArrangement19, 2}, Layout{kArrangement64, 0},
                     Layout{kArrangement37, 1}, Layout{kArrangement7, 2}}) {
        s.settings.det.coPMTarrangement = l.arrangement;
        const LayoutPreset* p = layoutPreset(l.arrangement);
        ASSERT_NE(p, nullptr);
        auto& d = s.settings.det;
        d.iNhor = p->columns, d.iNvert = p->rows, d.lbCellType = p->cellType, d.iPMTd = p->activeSize;
        d.iOFFPMT = p->pitch, d.cbPMTshape = l.shape;
        BuildArray(s.pm, s.settings.det);
        for (int k = 1; k <= s.pm.Count; ++k) s.pm.Active[k] = (k % 5) != 3;
        prepare();
        const double span = 6.0 * s.settings.det.iOFFPMT;
        int found = 0;
        for (int i = 0; i < 200000; ++i) {
            const double x = (s.rng.Uniform() - 0.5) * span, y = (s.rng.Uniform() - 0.5) * span;
            const int a = FindPm(t, x, y), b = FindPmLinear(t, x, y);
            ASSERT_EQ(a, b) << x << " " << y;
            found += a != 0;
        }
        // Exactly on an outline: not on the photocathode in either search.
        for (int k = 1; k <= s.pm.Count; ++k)
            EXPECT_EQ(FindPm(t, t.X[k] + t.h, t.Y[k]), FindPmLinear(t, t.X[k] + t.h, t.Y[k]));
        EXPECT_GT(found, 0);
    }
}

TEST_F(TrackingFixture, DarkCountProbabilityOneFiresEveryPixelNoPhotonFired) {
    s.settings.det.cbxPMsi = 1;
    s.settings.det.iPixelsSide = 4;
    onePm();
    s.settings.det.iPMTd = 4000;
    s.settings.det.cbPMTshape = 1;
    s.settings.sim.eEffDP = {"1", 1.0};
    s.settings.det.edarkCountProbability = {"1", 1.0};
    prepare();
    ScriptedGen g{{0.0, 0.0, 0.99999999, 0.0, 0.0, 0.99999999}};
    EXPECT_EQ(TracePhoton(t, ev, g, 100.0, 100.0), 1);
    EXPECT_EQ(TracePhoton(t, ev, g, 100.0, 100.0), 0);  // same pixel: lost
    EXPECT_EQ(s.signals.Hits[1], 1);
    g.draws = 0;
    FormSignals(t, ev, g);
    EXPECT_EQ(g.draws, 15);
    EXPECT_EQ(s.signals.Hits[1], 16);
    EXPECT_EQ(s.signals.Pe[1], 16);
}

// Dark counts on the default stream through the run's jump table against the same draws one by one
// (the generic path on a copy of the stream): fired pixels, hits and the state after every PM, for
// probabilities from never to always, some pixels fired by photons, inactive PMs skipped, and
// pixel maps smaller than the full side.
TEST_F(TrackingFixture, DarkCountsOnTheDefaultStreamEqualDrawsOneByOne) {
    s.pm.Count = 3;
    for (int k = 1; k <= 3; ++k) {
        s.pm.X[k] = 40000.0 * k;
        s.pm.Y[k] = 0;
        s.pm.Active[k] = k != 2;
    }
    s.settings.det.cbxPMsi = 1;
    s.settings.det.cbPMTshape = 1;
    s.settings.det.iPMTd = 6000;
    for (int side : {60, 7})
        for (double p : {0.001, 0.3, 0.9999999, 1.0, 2.0, -0.5, 2.3283064365386963e-10}) {
            s.settings.det.iPixelsSide = side;
            s.settings.det.edarkCountProbability = {"p", p};
            prepare();
            const std::string what = "side " + std::to_string(side) + " p " + std::to_string(p);
            ASSERT_FALSE(t.darkJumps.empty()) << what;
            auto fire = [&] {
                ResetPhotonEvent(t, ev);
                for (int k = 1; k <= 3; ++k)
                    for (int i = 0; i < side * side; i += 5 + k)
                        ev.pixels[k][(i / side) * kPixelMapSide + i % side] = 1;
                s.signals.Hits[1] = 40, s.signals.Hits[3] = 7;
            };
            fire();
            s.rng.ResetToSeed(4242);
            FormSignals(t, ev, s.rng);
            const PmSignals jumped = s.signals;
            std::vector<std::vector<uint8_t>> maps;
            for (int k = 1; k <= 3; ++k) maps.push_back(s.pm.PixelMap[k]);
            fire();
            LcgStream one{4242u};
            FormSignals(t, ev, one);
            EXPECT_EQ(s.rng.LcgSeed, one.seed) << what;
            EXPECT_EQ(jumped.Hits, s.signals.Hits) << what;
            EXPECT_EQ(jumped.Pe, s.signals.Pe) << what;
            for (int k = 1; k <= 3; ++k) EXPECT_EQ(maps[k - 1], s.pm.PixelMap[k]) << what << " PM " << k;
            if (p > 0.1) {
                EXPECT_GT(s.signals.Hits[1], 40) << what;
            }
        }
}

TEST_F(TrackingFixture, SignalFormationAppliesGainsAndAmplitudes) {
    onePm();
    s.pm.Gain[1] = 1.5;
    s.settings.sim.cbuseGains = true;
    prepare();
    ScriptedGen g;
    s.signals.Hits[1] = 3;  // 4.5 rounds to 4 (half to even)
    FormSignals(t, ev, g);
    EXPECT_EQ(s.signals.Pe[1], 3);
    EXPECT_EQ(s.signals.Hits[1], 4);

    std::string err;
    ASSERT_TRUE(BuildPhsTable({{0.5, 1}, {1.0, 2}, {1.5, 1}}, s.optics, err));
    s.flags.PhsLoaded = true;
    s.settings.sim.cbUsePHS = true;
    prepare();
    s.signals.Hits[1] = 2;
    s.signals.Amplitude[1] = 2.5;  // times 1.5 = 3.75
    FormSignals(t, ev, g);
    EXPECT_EQ(s.signals.Pe[1], 2);
    EXPECT_EQ(s.signals.Hits[1], 4);
    EXPECT_EQ(g.draws, 0);
}

}  // namespace
}  // namespace zarp
