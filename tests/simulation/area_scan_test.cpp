// The area scan's grid, resolution, local distortion and correction field on maps made by hand: a
// known Gaussian cloud, a linear stretch and a shear of the reconstruction, a main-PM boundary.

#include "simulation/area_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "simulation/run_statistics.h"

namespace zarp {
namespace {

TEST(ScanGrid, NodeRangesOfTheSelectedArea) {
    struct Case {
        int32_t from, to, step;
        bool border;
        int nodes;  // per axis
        int32_t firstIndex;
        const char* error;
    } cases[] = {
        {0, 10000, 1000, false, 11, 0, ""},
        {0, 10000, 1000, true, 13, -1, ""},  // the grid-node distortion needs one node more on every side
        {-19500, 19500, 3000, false, 13, -6, ""},  // round half to even: -6.5 -> -6, 6.5 -> 6
        {0, 149000, 1000, false, 150, 0, ""},
        {0, 150000, 1000, false, 0, 0, "Too small step in X!"},  // 151 nodes
        {0, 148000, 1000, true, 0, 0, "Too small step in X!"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto g = largeScaleGrid(c.from, c.to, 0, 1000, c.step, c.border, error);
        EXPECT_EQ(error, c.error) << c.to;
        if (!g) continue;
        EXPECT_EQ(g->nx(), c.nodes) << c.to;
        EXPECT_EQ(g->i0, c.firstIndex) << c.to;
        EXPECT_TRUE(g->largeScale);
    }
    std::string error;
    EXPECT_FALSE(largeScaleGrid(0, 1000, 0, 150000, 1000, false, error));
    EXPECT_EQ(error, "Too small step in Y!");
}

TEST(ScanGrid, RowsOfConstantYWithXInner) {
    std::string error;
    const ScanGrid g = *largeScaleGrid(-2000, 2000, 1000, 3000, 1000, false, error);
    ASSERT_EQ(g.nx(), 5);
    ASSERT_EQ(g.ny(), 3);
    EXPECT_EQ(g.index(0, 0), 0);
    EXPECT_EQ(g.index(4, 0), 4);
    EXPECT_EQ(g.index(0, 1), 5);
    EXPECT_EQ(g.nodeX(0), -2000.0);
    EXPECT_EQ(g.nodeX(4), 2000.0);
    EXPECT_EQ(g.nodeY(2), 3000.0);
}

TEST(ScanGrid, SmallArraysUseTheSymmetricRange) {
    const ScanGrid g = smallScaleGrid(40000, 3000);  // n = trunc(6.67) = 6
    EXPECT_FALSE(g.largeScale);
    EXPECT_EQ(g.i0, -6);
    EXPECT_EQ(g.j1, 6);
    EXPECT_EQ(g.nx(), 13);
    EXPECT_EQ(g.ny(), 13);
}

// A Gaussian cloud of known sigma: the FWHM is 2.3548 sigma. The sample sigma of 10000 points has a
// relative spread of 1 / sqrt(2 x 9999) = 0.71 %; the bound of 4 % is more than five of those.
TEST(ScanResolution, FwhmOfAKnownGaussianCloud) {
    std::mt19937_64 gen(20261224);
    std::normal_distribution<double> gx(1500.0, 300.0), gy(-700.0, 120.0);
    const int n = 10000;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) x[i] = gx(gen), y[i] = gy(gen);
    const MeanSigma m = meanAndSigma(x.data(), y.data(), n);
    EXPECT_NEAR(fwhmOf(m.sigmaX), 2.3548 * 300.0, 0.04 * 706.0);
    EXPECT_NEAR(fwhmOf(m.sigmaY), 2.3548 * 120.0, 0.04 * 283.0);
    EXPECT_EQ(fwhmOf(100.0), 235);  // 235.48
    EXPECT_EQ(fwhmOf(0.0), 0);
    EXPECT_EQ(correctedResolution(235, 1.25), 294);  // 293.75
    EXPECT_EQ(distortionCoefficient(0.0), 0.0);
    EXPECT_DOUBLE_EQ(stretchFromSteps(450.0, -350.0, 500.0), 0.8);
}

// Maps of a reconstruction that is an affine function of the node position.
AreaMaps affineMaps(double ax, double bx, double cx, double ay, double by, double cy) {
    std::string error;
    AreaMaps m;
    m.reset(*largeScaleGrid(-5000, 5000, -4000, 4000, 1000, false, error));
    for (int b = 0; b < m.grid.ny(); ++b)
        for (int a = 0; a < m.grid.nx(); ++a) {
            const double x = m.grid.nodeX(a), y = m.grid.nodeY(b);
            m.recX[m.at(a, b)] = static_cast<int32_t>(std::lround(ax * x + bx * y + cx));
            m.recY[m.at(a, b)] = static_cast<int32_t>(std::lround(ay * x + by * y + cy));
            m.resX[m.at(a, b)] = 400;
            m.resY[m.at(a, b)] = 500;
        }
    return m;
}

TEST(ScanDistortion, PerfectReconstructionHasNoDisplacementAndUnitCoefficients) {
    AreaMaps m = affineMaps(1, 0, 0, 0, 1, 0);
    ASSERT_FALSE(distortionFromGridNodes(m));
    computeDisplacements(m);
    for (size_t k = 0; k < m.recX.size(); ++k) {
        EXPECT_EQ(m.dispX[k], 0);
        EXPECT_EQ(m.dispY[k], 0);
        EXPECT_EQ(m.coefX[k], 1.0);
        EXPECT_EQ(m.coefY[k], 1.0);
    }
}

// A reconstruction squeezed to 0.8 in X and stretched to 1.25 in Y: coefficients 1.25 and 0.8 at the
// interior nodes, the resolutions scaled by them, the outer rows and columns cleared.
TEST(ScanDistortion, LinearStretchFromTheGridNodes) {
    AreaMaps m = affineMaps(0.8, 0, 50, 0, 1.25, -30);
    ASSERT_FALSE(distortionFromGridNodes(m));
    const int nx = m.grid.nx(), ny = m.grid.ny();
    for (int b = 0; b < ny; ++b)
        for (int a = 0; a < nx; ++a) {
            const int k = m.at(a, b);
            const bool outer = a == 0 || b == 0 || a == nx - 1 || b == ny - 1;
            EXPECT_EQ(m.resX[k], outer ? 0 : 500) << a << "," << b;
            EXPECT_EQ(m.resY[k], outer ? 0 : 400) << a << "," << b;
            if (!outer) {
                EXPECT_DOUBLE_EQ(m.coefX[k], 1.25);
                EXPECT_DOUBLE_EQ(m.coefY[k], 0.8);
            }
        }
    computeDisplacements(m);
    EXPECT_EQ(m.dispX[m.at(nx - 1, 0)], 5000 - 4050);
    EXPECT_EQ(m.dispY[m.at(0, 0)], -4000 - (-5030));
}

// Where the main PM changes between two nodes the difference across the change is not used: the
// node on each side takes the one-sided difference within its own main PM.
TEST(ScanDistortion, DifferencesStayUnderOneMainPm) {
    AreaMaps m = affineMaps(1, 0, 0, 0, 1, 0);
    for (int b = 0; b < m.grid.ny(); ++b)
        for (int a = 0; a < m.grid.nx(); ++a) {
            const int k = m.at(a, b);
            m.mainPm[k] = a <= 5 ? 1 : 2;
            // The reconstruction jumps by 600 um where the main PM changes.
            if (a > 5) m.recX[k] += 600;
        }
    ASSERT_FALSE(distortionFromGridNodes(m));
    EXPECT_DOUBLE_EQ(m.coefX[m.at(5, 3)], 1.0);  // left only
    EXPECT_DOUBLE_EQ(m.coefX[m.at(6, 3)], 1.0);  // right only
    EXPECT_DOUBLE_EQ(m.coefX[m.at(4, 3)], 1.0);

    // A node alone with its main PM along X takes the outer pairs.
    AreaMaps lone = affineMaps(1, 0, 0, 0, 1, 0);
    for (int b = 0; b < lone.grid.ny(); ++b) lone.mainPm[lone.at(5, b)] = 3;
    ASSERT_FALSE(distortionFromGridNodes(lone));
    EXPECT_DOUBLE_EQ(lone.coefX[lone.at(5, 2)], 1.0);
}

// The correction field of an affine distortion (stretch, shift and shear) undoes it at any point
// inside the map, to rounding.
TEST(ScanCorrection, TheFieldUndoesALinearDistortion) {
    struct Case {
        const char* name;
        double ax, bx, cx, ay, by, cy;
    } cases[] = {
        {"identity", 1, 0, 0, 0, 1, 0},
        {"stretch", 0.8, 0, 50, 0, 1.25, -30},
        {"shear", 0.9, 0.1, 0, -0.05, 1.1, 20},
    };
    for (const Case& c : cases) {
        const AreaMaps m = affineMaps(c.ax, c.bx, c.cx, c.ay, c.by, c.cy);
        for (const auto& p :
             {std::pair{10.0, 20.0}, {1234.0, -567.0}, {-3300.0, 2800.0}, {1497.5, -1503.0}}) {
            const double tx = p.first, ty = p.second;
            double x = c.ax * tx + c.bx * ty + c.cx, y = c.ay * tx + c.by * ty + c.cy;
            ASSERT_TRUE(correctPosition(m, x, y)) << c.name;
            EXPECT_NEAR(x, tx, 1e-6) << c.name << " " << tx;
            EXPECT_NEAR(y, ty, 1e-6) << c.name << " " << ty;
        }
    }
}

// A position within 1 um of its nearest node's lines is moved by 1 um first, so the correction of the
// node itself is the node to that micrometre.
TEST(ScanCorrection, NodePositionsAreCorrectedToAMicrometre) {
    const AreaMaps m = affineMaps(0.8, 0, 50, 0, 1.25, -30);
    double x = 0.8 * 2000 + 50, y = 1.25 * -3000 - 30;
    ASSERT_TRUE(correctPosition(m, x, y));
    EXPECT_NEAR(x, 2000.0, 1.5);
    EXPECT_NEAR(y, -3000.0, 1.5);
}

TEST(ScanCorrection, FailsOutsideTheMapAndAcrossMainPms) {
    AreaMaps m = affineMaps(1, 0, 0, 0, 1, 0);
    double x = 5600.0, y = 100.0;  // beyond the last column: the cell's neighbour is outside
    EXPECT_FALSE(correctPosition(m, x, y));
    EXPECT_EQ(x, 5600.0);
    EXPECT_EQ(y, 100.0);
    for (int b = 0; b < m.grid.ny(); ++b)
        for (int a = 0; a < m.grid.nx(); ++a) m.mainPm[m.at(a, b)] = a <= 5 ? 1 : 2;
    x = 250.5, y = 300.0;  // cell between columns 5 and 6
    EXPECT_FALSE(correctPosition(m, x, y));
    x = -250.5;
    EXPECT_TRUE(correctPosition(m, x, y));
    EXPECT_NEAR(x, -250.5, 1e-9);
    m.grid.largeScale = false;  // the small scale ignores the main PM
    x = 250.5;
    EXPECT_TRUE(correctPosition(m, x, y));
}

}  // namespace
}  // namespace zarp
