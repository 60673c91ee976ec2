// Physics validation: where the light of a neutron capture comes from. The proton (573 keV) and the
// triton (191 keV) fly apart along one line in an isotropic direction and deposit their energy along
// their tracks, so the light centroid of an event sits off the capture point by a fixed distance C
// along that line (the proton's heavier, longer share wins):
//   C = (sum_p (i + 1/2) 10 um d_i k_p  -  sum_t (i + 1/2) 10 um d_i k_t) / (sum_p d_i + sum_t d_i),
// with d_i the energy of 10 um segment i, found by stepping the stopping power from the particle's
// energy down to 1 keV, and k the range factor of longitudinal straggling (1 without it). Projected
// on X an isotropic unit vector is uniform on [-1, 1], so the centroid offsets have mean 0 and
// RMS C / sqrt(3) in X and in Y, sqrt(2/3) C in the plane; with straggling
//   <C^2> = ((1 + vp) A^2 - 2 A B + (1 + vt) B^2) / D^2,   v = (sigma_range / mean range)^2.
// The truth below is computed in the test from the LIB files themselves; the simulated side is the
// light the event chain traces, photon counts and emission points of the segments as emitted.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/rng.h"
#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "physics/photon_yield.h"
#include "physics/tracks.h"
#include "reconstruction/lrf_generation.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/simulation_commands.h"
#include "support/test_host.h"

namespace zarp {
namespace {

const std::string kLib = std::string(ZARP_SOURCE_DIR) + "/LIB/";

// ---- the truth, transcribed -------------------------------------------------------------------

struct Stopping {
    std::vector<double> e, s;  // keV, keV/um at 1 bar
};

Stopping readStopping(const std::string& file) {
    Stopping t;
    std::ifstream f(kLib + file);
    double e, s;
    while (f >> e >> s) {
        t.e.push_back(e);
        t.s.push_back(s);
    }
    return t;
}

// Linear between the first line at or above E and the line before it.
double stoppingAt(const Stopping& t, double e) {
    size_t i = 0;
    while (i < t.e.size() && t.e[i] < e) ++i;
    if (i == 0) return t.s.front();
    if (i == t.e.size()) return t.s.back();
    const double q = (e - t.e[i - 1]) / (t.e[i] - t.e[i - 1]);
    return t.s[i - 1] + q * (t.s[i] - t.s[i - 1]);
}

// Energy of each 10 um step of a straight track of energy e0 in gas of the given density factor.
std::vector<double> steps(const Stopping& t, double density, double e0) {
    std::vector<double> d;
    double e = e0;
    do {
        d.push_back(10.0 * density * stoppingAt(t, e));
        e -= d.back();
    } while (e >= 1.0);
    return d;
}

struct Truth {
    double A = 0, B = 0, D = 0;  // first moments of the two tracks' deposits (keV um), total deposit (keV)
    double rangeP = 0, rangeT = 0;
    double meanSquareC(double sigmaP, double sigmaT) const {
        const double vp = std::pow(sigmaP / rangeP, 2), vt = std::pow(sigmaT / rangeT, 2);
        return ((1.0 + vp) * A * A - 2.0 * A * B + (1.0 + vt) * B * B) / (D * D);
    }
};

Truth truthFor(double cf4Bar, double temperatureC) {
    const double density = cf4Bar * 293.15 / (temperatureC + 273.15);
    const std::vector<double> p = steps(readStopping("CF4-P-1bar.dat"), density, 573.0);
    const std::vector<double> t = steps(readStopping("CF4-T-1bar.dat"), density, 191.0);
    Truth r;
    for (size_t i = 0; i < p.size(); ++i) r.A += (i + 0.5) * 10.0 * p[i];
    for (size_t i = 0; i < t.size(); ++i) r.B += (i + 0.5) * 10.0 * t[i];
    for (double v : p) r.D += v;
    for (double v : t) r.D += v;
    r.rangeP = 10.0 * (p.size() - 1);
    r.rangeT = 10.0 * (t.size() - 1);
    return r;
}

// ---- the simulated side ------------------------------------------------------------------------

struct Moments {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
    void add(double x, double y) {
        n += 1;
        sx += x, sy += y, sxx += x * x, syy += y * y;
    }
    double meanX() const { return sx / n; }
    double meanY() const { return sy / n; }
    double rmsX() const { return std::sqrt(sxx / n); }
    double rmsY() const { return std::sqrt(syy / n); }
    double rmsR() const { return std::sqrt((sxx + syy) / n); }
};

struct CentroidOf {
    double wx = 0, wy = 0, w = 0;
    void operator()(double x, double y, int32_t n) {
        wx += n * x;
        wy += n * y;
        w += n;
    }
};

struct TrackCase {
    const char* name;
    double cf4Bar;
    bool straggling;
    double sigmaP, sigmaT;  // um
};

// 1 bar CF4 (proton ~4.5 mm, triton ~1.8 mm), 3 bar (every length a third), and straggled ranges
// wide enough that their share of the spread is well above the statistical tolerance.
const TrackCase kCases[] = {
    {"1 bar CF4", 1.0, false, 0, 0},
    {"3 bar CF4", 3.0, false, 0, 0},
    {"1 bar CF4, longitudinal straggling", 1.0, true, 1500.0, 600.0},
};

constexpr int kEvents = 20000;
constexpr double kTemperature = 24.0;
// The RMS of N draws of C w (w uniform on [-1, 1]) scatters by sqrt(0.2 / N) relative (0.32 % for
// 20000 events); with straggling a little more. Tolerance: 1.5 %, above 4 standard deviations.
constexpr double kRmsTolerance = 0.015;

TEST(TrackCentroid, OffsetsFromTheCapturePointHaveTheSpreadOfTheStoppingTables) {
    StoppingData data;
    ASSERT_EQ(ReadStoppingData(ZARP_SOURCE_DIR, false, data), "");
    for (const TrackCase& tc : kCases) {
        TrackGas gas;
        gas.cf4Bar = tc.cf4Bar;
        gas.temperatureC = kTemperature;
        const DepositionTables tables = BuildDepositionTables(data, gas, 250000);
        ASSERT_TRUE(tables.ready()) << tc.name;
        TrackRun run;
        run.tables = &tables;
        run.longitudinal = tc.straggling;
        run.longP = tc.sigmaP;
        run.longT = tc.sigmaT;

        Rng g;
        g.ResetToSeed(20261224);
        ElectronLight light(0.0, 1.0);
        Moments m;
        for (int e = 0; e < kEvents; ++e) {
            const EventTracks tr = DrawTracks(run, g);
            CentroidOf c;
            EmitTracks(run, tr, g, 0.0, 0.0, 0, 1.0, light, c);
            ASSERT_GT(c.w, 0.0);
            m.add(c.wx / c.w, c.wy / c.w);
        }

        const Truth truth = truthFor(tc.cf4Bar, kTemperature);
        const double rmsC = std::sqrt(truth.meanSquareC(tc.sigmaP, tc.sigmaT));
        const double rmsX = rmsC / std::sqrt(3.0);
        std::printf(
            "%s: truth C %.1f um (RMS over the straggling), RMS X %.1f um; simulated RMS X %.1f, Y %.1f, "
            "plane %.1f um, mean X %.1f, Y %.1f um\n",
            tc.name, truth.A / truth.D - truth.B / truth.D, rmsX, m.rmsX(), m.rmsY(), m.rmsR(), m.meanX(),
            m.meanY());
        EXPECT_NEAR(m.rmsX() / rmsX, 1.0, kRmsTolerance) << tc.name;
        EXPECT_NEAR(m.rmsY() / rmsX, 1.0, kRmsTolerance) << tc.name;
        EXPECT_NEAR(m.rmsR() / (rmsC * std::sqrt(2.0 / 3.0)), 1.0, kRmsTolerance) << tc.name;
        // Centred on the capture point: 4 standard errors of the mean.
        EXPECT_NEAR(m.meanX(), 0.0, 4.0 * rmsX / std::sqrt(kEvents)) << tc.name;
        EXPECT_NEAR(m.meanY(), 0.0, 4.0 * rmsX / std::sqrt(kEvents)) << tc.name;

        // The track window's "1D projected distribution of centroids" (directions over a
        // hemisphere, 10 um bins) shows the same spread: C^2 / 3 plus the bins' own 10^2 / 12. (Its
        // +-2 mm cut the straggled centroids overreach.)
        if (tc.straggling) continue;
        const CentroidPlot plot = CentroidDistribution(run, kEvents, g);
        double w = 0.0, wxx = 0.0;
        for (size_t i = 0; i < plot.x.size(); ++i) {
            w += plot.y[i];
            wxx += plot.y[i] * plot.x[i] * plot.x[i];
        }
        ASSERT_GT(w, 0.0) << tc.name;
        EXPECT_NEAR(std::sqrt(wxx / w) / std::sqrt(rmsX * rmsX + 100.0 / 12.0), 1.0, kRmsTolerance)
            << tc.name;
    }
}

// The whole chain: with tracks on, the maximum likelihood positions of "4 PMTs" at the centre spread
// by the light centroid's offset added in quadrature, sigma_on^2 = sigma_off^2 + <C^2> / 3 in X and in
// Y, with <C^2> of the stopping tables as above (the LRF is that of point events in both runs).
TEST(TrackCentroid, FourPmtsReconstructedSpreadGrowsByTheCentroidOffset) {
    TestHost host;
    RunState s{host};
    s.ProgramDir = ZARP_SOURCE_DIR;  // the LIB tables
    s.settings.det.coPMTarrangement = kArrangement4;
    ApplyArrangement(s);
    s.settings.sim.iSH = s.settings.sim.iSV = 0;
    SelectActive(s.pm, s.settings.det, 0, 0);
    s.settings.sim.coAlgorithmSelector = kMaximumLikelihood;
    s.settings.sim.cbReconstructEnenrgy = false;
    ASSERT_EQ(GenerateResponse(s, false), GenerationOutcome::Done);

    auto spread = [&](bool tracks, double& sx, double& sy) {
        s.settings.sim.cbProtTrit = tracks;
        s.settings.tracks.cbCF4stopping = tracks;
        s.rng.ResetToSeed(tracks ? 777 : 778);
        EventSetup setup;
        PrepareEventSetup(s, setup, false);
        EventContext ctx = MakeEventContext(s, setup);
        const int n = 1500;
        double mx = 0, my = 0, mxx = 0, myy = 0;
        for (int e = 0; e < n; ++e) {
            ctx.sourceX = ctx.sourceY = 0.0;
            ASSERT_TRUE(SimulateEvent(s, ctx));
            ASSERT_EQ(ctx.result.status, 0);
            mx += ctx.result.x, my += ctx.result.y;
            mxx += ctx.result.x * ctx.result.x, myy += ctx.result.y * ctx.result.y;
        }
        mx /= n, my /= n;
        sx = std::sqrt(mxx / n - mx * mx);
        sy = std::sqrt(myy / n - my * my);
    };
    double offX = 0, offY = 0, onX = 0, onY = 0;
    spread(false, offX, offY);
    spread(true, onX, onY);
    ASSERT_TRUE(host.messages.empty()) << host.messages.front();

    const TrackGas gas = trackGas(s);
    ASSERT_FALSE(gas.he3Stopping);
    const Truth truth = truthFor(gas.cf4Bar, gas.temperatureC);
    const double expected = std::sqrt(truth.meanSquareC(0.0, 0.0) / 3.0);
    const double grownX = std::sqrt(onX * onX - offX * offX), grownY = std::sqrt(onY * onY - offY * offY);
    std::printf(
        "4 PMTs, ML at the centre: point events %.0f/%.0f um, tracks %.0f/%.0f um; the growth in "
        "quadrature %.0f/%.0f um, expected from the centroid offset %.0f um\n",
        offX, offY, onX, onY, grownX, grownY, expected);
    // Each spread of 1500 events scatters by 1.8 %; the difference of squares by about 5 % of the
    // growth here: 15 % is three of those.
    EXPECT_NEAR(grownX / expected, 1.0, 0.15);
    EXPECT_NEAR(grownY / expected, 1.0, 0.15);
}

}  // namespace
}  // namespace zarp
