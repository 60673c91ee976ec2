// Cramer-Rao bound of the position: the Fisher matrix of a case solved by hand, the symmetry of the
// map on a symmetric array, the map on any number of threads, the span limit and the map file.

#include "reconstruction/crlb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "reconstruction/lrf_fixture.h"
#include "session/crlb_commands.h"
#include "support/temp_dir.h"

namespace zarp {
namespace {

using testing_lrf::LrfWorld;

// Exponential LRFs L(d) = c exp(-d / lambda) on two PMs at x = -a and x = +a. For an event at (x, 0)
// with mu_1 = L(a + x), mu_2 = L(a - x): d mu_1 / dx = -mu_1 / lambda, d mu_2 / dx = +mu_2 / lambda,
// d mu / dE = mu and d mu / dy = 0 on the axis. So F_xx = (mu_1 + mu_2) / lambda^2,
// F_xE = (mu_2 - mu_1) / lambda, F_EE = mu_1 + mu_2, and
//   known energy: sigma_x = lambda / sqrt(mu_1 + mu_2),
//   free energy:  sigma_x^2 = F_EE / (F_xx F_EE - F_xE^2) = lambda^2 (mu_1 + mu_2) / (4 mu_1 mu_2).
struct TwoExponentialPms : ::testing::Test {
    static constexpr double c = 5000.0, lambda = 10000.0, a = 20000.0;
    LrfWorld w;
    void SetUp() override {
        w.setPms({{-a, 0.0}, {a, 0.0}});
        const int span = 1000;
        for (int b = 0; b <= kResponseLastBin; ++b)
            w.s.lrf.CommonResponse.set(b, b <= span ? c * std::exp(-b * 100.0 / lambda) : 0.0);
        w.s.lrf.ResponseMaxIndex = span;
        w.s.flags.LrfReady = true;
    }
    static double L(double d) { return c * std::exp(-d / lambda); }
    CrlbFisher fisher(double x) const {
        const LrfLookup k = PrepareLookup(w.s, PmFactorOptions{});
        return crlbFisherAt(k, CrlbPms{w.s.pm, w.s.settings.det}, x, 0.0);
    }
};

TEST_F(TwoExponentialPms, FisherMatrixAndBoundsMatchTheAnalyticForms) {
    // Distances 21050 and 18950 um: the middle of their bins, where the segment's slope equals the
    // exponential's derivative to (100 / lambda)^2 / 24 = 4e-6 and its value to 1.3e-5.
    for (double x : {1050.0, -3050.0}) {
        SCOPED_TRACE(x);
        const double m1 = L(a + x), m2 = L(a - x);
        const CrlbFisher f = fisher(x);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.pms, 2);
        EXPECT_NEAR(f.xx / ((m1 + m2) / (lambda * lambda)), 1.0, 1e-4);
        EXPECT_NEAR(f.xe / ((m2 - m1) / lambda), 1.0, 1e-4);
        EXPECT_NEAR(f.ee / (m1 + m2), 1.0, 1e-4);
        EXPECT_EQ(f.xy, 0.0);
        EXPECT_EQ(f.yy, 0.0);
        EXPECT_EQ(f.ye, 0.0);

        // The y block is singular on the line of two PMs, so the point has no bound; the x-E block
        // alone gives the two analytic standard deviations.
        EXPECT_FALSE(crlbFromFisher(f, {true}).valid);
        CrlbFisher onlyX = f;
        onlyX.yy = 1.0;  // an independent, well measured y does not change sigma_x
        const CrlbPoint known = crlbFromFisher(onlyX, {false});
        const CrlbPoint free = crlbFromFisher(onlyX, {true});
        ASSERT_TRUE(known.valid && free.valid);
        EXPECT_NEAR(known.sigmaX / (lambda / std::sqrt(m1 + m2)), 1.0, 1e-4);
        EXPECT_NEAR(free.sigmaX / (lambda * std::sqrt((m1 + m2) / (4 * m1 * m2))), 1.0, 1e-4);
        // A free energy can only lose information.
        EXPECT_GT(free.sigmaX, known.sigmaX);
    }
}

TEST_F(TwoExponentialPms, AtTheCentreTheEnergyDecouples) {
    const CrlbFisher f = fisher(50.0);  // mid-bin distances 19950 and 20050: nearly symmetric
    ASSERT_TRUE(f.ok);
    EXPECT_LT(std::fabs(f.xe) / std::sqrt(f.xx * f.ee), 0.01);
}

// A PM whose distance reaches the last usable bins (the ML search's limit) leaves the point without a
// bound; the log line says so.
TEST_F(TwoExponentialPms, BeyondTheUsableSpanThereIsNoBound) {
    w.s.lrf.ResponseMaxIndex = 300;  // 29900 um: PM 1 is 30000 um from x = 10000
    EXPECT_FALSE(fisher(10000.0).ok);
    EXPECT_TRUE(fisher(9000.0).ok);  // 29000 < 100 (300 - 1)
    const std::string line = crlbPointLine(10000, 0, CrlbPoint{});
    EXPECT_NE(line.find("not defined"), std::string::npos) << line;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The "64 PMTs" array (8 x 8, square, centred) with the point-source-like LRF of the fixture.
struct CrlbMapOnSymmetricArray : ::testing::Test {
    LrfWorld w;
    void SetUp() override {
        w.sixtyFourPms();
        w.s.settings.det.iPMTd = 6000;
        w.setLrf(800, 2000.0, 8000.0);
    }
    CrlbMap map(bool energyFree, int threads, int nodes = 41) const {
        const LrfLookup k = PrepareLookup(w.s, PmFactorOptions{});
        const CrlbGrid g = crlbGridOverPms(w.s.pm, w.s.settings.det, nodes);
        return ComputeCrlbMap(k, crlbPmsOf(w.s), {energyFree}, g, threads);
    }
};

TEST_F(CrlbMapOnSymmetricArray, GridCoversThePhotocathodesSymmetrically) {
    const CrlbGrid g = crlbGridOverPms(w.s.pm, w.s.settings.det, 200);
    EXPECT_EQ(g.nx, 200);
    EXPECT_EQ(g.ny, 200);
    const double edge = 3.5 * 6125.0 + 3000.0;
    EXPECT_NEAR(g.x(0), -edge, 1e-6);
    EXPECT_NEAR(g.x(g.nx - 1), edge, 1e-6);
    EXPECT_NEAR(g.y(0), -edge, 1e-6);
}

// The square array is symmetric under x -> -x, y -> -y and x <-> y: sigma_x mirrors in both axes and
// sigma_y is sigma_x transposed. The sums run over the PMs in another order at mirrored nodes, so the
// values agree to rounding, not bit for bit.
TEST_F(CrlbMapOnSymmetricArray, MapHasTheSymmetriesOfTheArray) {
    for (bool energyFree : {false, true}) {
        SCOPED_TRACE(energyFree);
        const CrlbMap m = map(energyFree, 1);
        const int n = m.grid.nx;
        ASSERT_EQ(n, m.grid.ny);
        int valid = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double v = m.sx(i, j);
                ASSERT_TRUE(std::isfinite(v)) << i << " " << j;
                ++valid;
                EXPECT_NEAR(m.sx(n - 1 - i, j) / v, 1.0, 1e-9);
                EXPECT_NEAR(m.sx(i, n - 1 - j) / v, 1.0, 1e-9);
                EXPECT_NEAR(m.sy(j, i) / v, 1.0, 1e-9);
            }
        EXPECT_EQ(valid, n * n);
    }
    // Between the PMs the light is shared and the bound is best; at the corners of the array it is
    // worst.
    const CrlbMap m = map(true, 1);
    EXPECT_LT(m.sx(20, 20), m.sx(0, 0));
}

TEST_F(CrlbMapOnSymmetricArray, AnyNumberOfThreadsGivesTheSameMapBitForBit) {
    const CrlbMap one = map(true, 1, 57);
    for (int threads : {2, 3, 8, 200}) {
        SCOPED_TRACE(threads);
        const CrlbMap many = map(true, threads, 57);
        EXPECT_TRUE(sameBits(one.sigmaX, many.sigmaX));
        EXPECT_TRUE(sameBits(one.sigmaY, many.sigmaY));
    }
}

// Nodes beyond the span are written as "nan" in the file; the rest read back to the same numbers.
TEST_F(CrlbMapOnSymmetricArray, MapFileHasAHeaderAndOneLinePerNode) {
    w.s.lrf.ResponseMaxIndex = 400;  // 39900 um: from the corners of the map the far PMs are beyond it
    const CrlbMap m = map(false, 1, 11);
    const std::string t = crlbMapText(m);
    std::istringstream in(t);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.rfind("> Cramer-Rao bound map: 11 x 11 nodes, step ", 0), 0u) << line;
    const std::string tail = " um, energy known; X[um] Y[um] SigmaX[um] SigmaY[um]\r";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    int rows = 0, undefined = 0;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        std::istringstream f(line);
        std::string xs, ys, sxs, sys;
        f >> xs >> ys >> sxs >> sys;
        const int i = rows % 11, j = rows / 11;
        EXPECT_EQ(std::stod(xs), m.grid.x(i));
        EXPECT_EQ(std::stod(ys), m.grid.y(j));
        if (sxs == "nan") {
            ++undefined;
            EXPECT_TRUE(std::isnan(m.sx(i, j)));
            EXPECT_EQ(sys, "nan");
        } else {
            EXPECT_EQ(std::stod(sxs), m.sx(i, j));
            EXPECT_EQ(std::stod(sys), m.sy(i, j));
        }
        ++rows;
    }
    EXPECT_EQ(rows, 121);
    EXPECT_GT(undefined, 0);
    EXPECT_LT(undefined, 121);

    TempDir dir;
    ASSERT_TRUE(writeCrlbMap((dir.path() / "crlb.dat").string(), m));
    EXPECT_EQ(dir.read("crlb.dat"), t);
}

// The 2D table holds the same radial response cell by cell: its central differences over +-100 um
// give the bound of the 1D table's segment slopes to within the cell rounding of the lookup.
TEST_F(CrlbMapOnSymmetricArray, TwoDimensionalTableGivesTheBoundOfTheSameResponse) {
    ASSERT_TRUE(Ensure2DTable(w.s.lrf));
    for (int r = 0; r <= 800; ++r)
        for (int c = r; c <= 800; ++c)
            w.s.lrf.set2D(r, c, testing_lrf::radialResponse(100.0 * std::hypot(r, c), 2000.0, 8000.0));
    const CrlbPms pms = crlbPmsOf(w.s);
    const LrfLookup k1 = PrepareLookup(w.s, PmFactorOptions{});
    w.s.lrf.Mode2D = true;
    const LrfLookup k2 = PrepareLookup(w.s, PmFactorOptions{});
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{1234, -567}, {3062, 3062}, {-9000, 4500}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const CrlbPoint a = CrlbAt(k1, pms, {true}, x, y), b = CrlbAt(k2, pms, {true}, x, y);
        ASSERT_TRUE(a.valid && b.valid);
        EXPECT_NEAR(b.sigmaX / a.sigmaX, 1.0, 0.03);
        EXPECT_NEAR(b.sigmaY / a.sigmaY, 1.0, 0.03);
    }
}

// "Active rings": each point sums the PMs of the rings around its nearest PM, as a run with the source
// there reads them out (square packing: within 1.2 pitch x rings of the main PM in X and Y).
TEST_F(CrlbMapOnSymmetricArray, RingsModeTakesThePmsAroundEachPoint) {
    DetectorSettings& d = w.s.settings.det;
    d.lbActiveMode = 0;
    d.iNumRings = 1;
    d.iOFFPMT = 6125;
    d.lbCellType = 0;
    const CrlbPms pms = crlbPmsOf(w.s);
    ASSERT_TRUE(pms.ringsPerPoint);
    const LrfLookup k = PrepareLookup(w.s, PmFactorOptions{});
    EXPECT_EQ(CrlbAt(k, pms, {true}, 3062.5 + 100, 3062.5 - 200).activePms, 9);  // an inner PM and its 8
    EXPECT_EQ(CrlbAt(k, pms, {true}, -21437.5, -21437.5).activePms, 4);          // a corner PM
    w.s.pm.Disabled[1] = true;  // the corner PM itself: the main PM is still the nearest one
    EXPECT_EQ(CrlbAt(k, pms, {true}, -21437.5, -21437.5).activePms, 3);
}

}  // namespace
}  // namespace zarp
