// The singular value decomposition against matrices built from a known decomposition: random
// orthogonal factors around chosen singular values (some of them zero for rank-deficient cases).

#include "reconstruction/svd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "support/test_host.h"

namespace zarp {
namespace {

// A random matrix with orthonormal columns (r x c, r >= c): Gram-Schmidt twice on Gaussian columns.
DenseMatrix randomOrthonormal(std::mt19937_64& gen, int r, int c) {
    // The default distribution has mean 0 and deviation 1. The engine comes in by reference, so
    // each call advances it and later draws depend on the calls made before.
    std::normal_distribution<double> nd;
    DenseMatrix q(r, c);
    for (int j = 0; j < c; ++j) {
        for (int i = 0; i < r; ++i) q(i, j) = nd(gen);
        // The second pass removes what rounding left of the earlier columns after the first;
        // without it the factors could miss the tight orthogonality bounds checked below.
        for (int pass = 0; pass < 2; ++pass) {
            for (int p = 0; p < j; ++p) {
                double dot = 0.0;
                // Columns before j already have length 1, so the dot product is the projection
                // itself and needs no division.
                for (int i = 0; i < r; ++i) dot += q(i, p) * q(i, j);
                for (int i = 0; i < r; ++i) q(i, j) -= dot * q(i, p);
            }
        }
        // Normalising comes last because the projections shorten the column. With more columns
        // than rows, only rounding residue would be left to divide by here, hence r >= c.
        double norm = 0.0;
        for (int i = 0; i < r; ++i) norm += q(i, j) * q(i, j);
        norm = std::sqrt(norm);
        for (int i = 0; i < r; ++i) q(i, j) /= norm;
    }
    return q;
}

// A = U0 diag(s) V0^T with U0 m x n and V0 n x n orthonormal.
DenseMatrix fromDecomposition(const DenseMatrix& u0, const std::vector<double>& s, const DenseMatrix& v0) {
    DenseMatrix a(u0.rows, v0.rows);
    for (int i = 0; i < a.rows; ++i)
        for (int j = 0; j < a.cols; ++j) {
            double t = 0.0;
            // The sum runs over the singular values, so both factors need at least s.size()
            // columns. A zero value drops its column pair from the result.
            for (int k = 0; k < static_cast<int>(s.size()); ++k) t += u0(i, k) * s[k] * v0(j, k);
            a(i, j) = t;
        }
    return a;
}

double maxAbs(const DenseMatrix& a) {
    double m = 0.0;
    for (double x : a.v) m = std::max(m, std::fabs(x));
    return m;
}

// The generator needs m >= n, and rank must not exceed n because the test fills that many entries
// of a vector of length n.
struct SvdCase {
    const char* name;
    int m, n;
    int rank;  // singular values beyond the rank are exactly 0
    unsigned seed;
};

class SvdReference : public ::testing::TestWithParam<SvdCase> {};

TEST_P(SvdReference, SingularValuesOrthogonalFactorsAndReconstruction) {
    const SvdCase c = GetParam();
    std::mt19937_64 gen(c.seed);
    // Non-zero values stay at 0.1 or above, so they cannot be confused with the rounding-sized
    // values that stand for zero.
    std::uniform_real_distribution<double> ud(0.1, 10.0);
    std::vector<double> s(static_cast<size_t>(c.n), 0.0);
    for (int k = 0; k < c.rank; ++k) s[k] = ud(gen);
    // The values, then u0, then v0 draw from one engine; changing this order changes every test
    // matrix.
    const DenseMatrix u0 = randomOrthonormal(gen, c.m, c.n), v0 = randomOrthonormal(gen, c.n, c.n);
    const DenseMatrix a0 = fromDecomposition(u0, s, v0);

    TestHost host;
    // The decomposition replaces its input with the left factor, so it works on a copy and a0
    // stays available for the reconstruction check.
    DenseMatrix u = a0, v;
    std::vector<double> w;
    ASSERT_TRUE(SvdDecompose(host, u, w, v));
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(static_cast<int>(w.size()), c.n);

    // The bound scales with the largest possible singular value, 10, and with n: 6e-10 for n = 6
    // and 1e-8 for n = 100.
    const double tol = 1e-11 * 10.0 * c.n;
    // Only copies are sorted. The entries of w must keep their order, since w[k] belongs to column
    // k of u and v.
    std::vector<double> got = w, want = s;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    for (int k = 0; k < c.n; ++k) {
        EXPECT_GE(got[k], 0.0);
        EXPECT_NEAR(got[k], want[k], tol) << "singular value " << k;
    }

    // V is orthogonal; the columns of U that belong to non-zero singular values are orthonormal.
    for (int i = 0; i < c.n; ++i)
        for (int j = 0; j < c.n; ++j) {
            double vv = 0.0;
            for (int k = 0; k < c.n; ++k) vv += v(k, i) * v(k, j);
            EXPECT_NEAR(vv, i == j ? 1.0 : 0.0, 1e-12 * c.n);
            // A does not determine the columns of U for zero singular values, so those are
            // skipped. True non-zero values are at least 0.1, far above the threshold.
            if (w[i] > 1e-8 && w[j] > 1e-8) {
                double uu = 0.0;
                for (int k = 0; k < c.m; ++k) uu += u(k, i) * u(k, j);
                EXPECT_NEAR(uu, i == j ? 1.0 : 0.0, 1e-12 * c.m);
            }
        }

    // Multiplying back also catches swapped or wrongly signed columns, which the separate checks
    // on w, u and v would miss.
    DenseMatrix r = fromDecomposition(u, w, v);
    for (size_t k = 0; k < r.v.size(); ++k) r.v[k] -= a0.v[k];
    EXPECT_LT(maxAbs(r), tol);
}

INSTANTIATE_TEST_SUITE_P(Matrices, SvdReference,
                         ::testing::Values(SvdCase{"Square6", 6, 6, 6, 1}, SvdCase{"Tall20x7", 20, 7, 7, 2},
                                           SvdCase{"Tall64x64", 64, 64, 64, 3},
                                           SvdCase{"RankDeficient12x8Rank5", 12, 8, 5, 4},
                                           SvdCase{"RankOne10x4", 10, 4, 1, 5},
                                           SvdCase{"Widest120x100Rank90", 120, 100, 90, 6}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(Svd, WideMatrixReconstructs) {
    // Fewer rows than columns: the decomposition still reproduces A (n - m singular values are 0).
    std::mt19937_64 gen(11);
    std::normal_distribution<double> nd;
    DenseMatrix a0(3, 5);
    for (double& x : a0.v) x = nd(gen);
    TestHost host;
    DenseMatrix u = a0, v;
    std::vector<double> w;
    ASSERT_TRUE(SvdDecompose(host, u, w, v));
    int zeros = 0;
    // Three rows allow a rank of at most 3, so two of the five values vanish up to rounding.
    for (double x : w) zeros += x < 1e-12;
    EXPECT_EQ(zeros, 2);
    DenseMatrix r = fromDecomposition(u, w, v);
    for (size_t k = 0; k < r.v.size(); ++k) r.v[k] -= a0.v[k];
    EXPECT_LT(maxAbs(r), 1e-12);
}

TEST(Svd, ZeroMatrixGivesZeroSingularValues) {
    TestHost host;
    DenseMatrix u(4, 3), v;
    std::vector<double> w;
    ASSERT_TRUE(SvdDecompose(host, u, w, v));
    // The comparison is exact, so a NaN from dividing by a zero norm would fail here too.
    for (double x : w) EXPECT_EQ(x, 0.0);
}

TEST(Svd, RefusedAndFailedDecompositionsSayWhy) {
    TestHost host;
    std::vector<double> w;
    DenseMatrix v;
    // One column over the limit; the 120x100 case above covers the largest accepted width.
    DenseMatrix tooWide(101, 101);
    EXPECT_FALSE(SvdDecompose(host, tooWide, w, v));
    EXPECT_EQ(host.lastMessage(), "SVD: the matrix has more than 100 columns");

    // A value that is not a number never lets the off-diagonal elements vanish against the norm.
    DenseMatrix bad(3, 3);
    bad(0, 0) = 1.0;
    bad(1, 1) = std::numeric_limits<double>::quiet_NaN();
    bad(2, 2) = 2.0;
    bad(0, 1) = 0.5;
    EXPECT_FALSE(SvdDecompose(host, bad, w, v));
    EXPECT_EQ(host.lastMessage(), "SVD: No convergence in 30 SVDCMP iterations");
}

TEST(SvdSolve, OverdeterminedConsistentSystemGivesItsSolution) {
    std::mt19937_64 gen(21);
    std::normal_distribution<double> nd;
    DenseMatrix a(30, 6);
    for (double& x : a.v) x = nd(gen);
    // b is built from these values, so the 30 equations agree and the least-squares solution is g0
    // itself, up to rounding.
    const std::vector<double> g0 = {1.0, -2.0, 0.5, 3.0, 0.25, -1.5};
    std::vector<double> b(30, 0.0);
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 6; ++j) b[i] += a(i, j) * g0[j];
    TestHost host;
    DenseMatrix u = a, v;
    std::vector<double> w;
    ASSERT_TRUE(SvdDecompose(host, u, w, v));
    const std::vector<double> g = SvdSolve(u, w, v, b);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(g[j], g0[j], 1e-12);
}

TEST(SvdSolve, ZeroSingularValueGivesTheMinimumNormSolution) {
    // Columns 0 and 1 equal: only g0 + g1 is determined; the solve splits it evenly.
    DenseMatrix a(4, 3);
    // The first and last columns are orthogonal with squared lengths 14 and 6. Repeating the first
    // gives singular values sqrt(28), about 5.29, sqrt(6), about 2.45, and 0.
    const double rows[4][3] = {{1, 1, 2}, {2, 2, -1}, {0, 0, 1}, {3, 3, 0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) a(i, j) = rows[i][j];
    std::vector<double> b(4);
    for (int i = 0; i < 4; ++i) b[i] = a(i, 0) * 3.0 + a(i, 2) * 1.0;  // g = (3, 0, 1) is one solution
    TestHost host;
    DenseMatrix u = a, v;
    std::vector<double> w;
    ASSERT_TRUE(SvdDecompose(host, u, w, v));
    const double wmax = *std::max_element(w.begin(), w.end());
    // Rounding can leave a tiny value in place of the zero, and dividing by it would swamp the
    // solution. The cutoff is relative to the largest value, here about 5.3e-12.
    for (double& x : w)
        if (x < 1e-12 * wmax) x = 0.0;
    EXPECT_EQ(std::count(w.begin(), w.end(), 0.0), 1);
    const std::vector<double> g = SvdSolve(u, w, v, b);
    // Any split with g0 + g1 = 3 solves the system; (3, 0) has squared length 9, while (1.5, 1.5)
    // has 4.5, the smallest possible.
    EXPECT_NEAR(g[0], 1.5, 1e-12);
    EXPECT_NEAR(g[1], 1.5, 1e-12);
    EXPECT_NEAR(g[2], 1.0, 1e-12);
}

}  // namespace
}  // namespace zarp
