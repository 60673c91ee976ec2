/*
 * Factors a dense matrix in place into U, singular values and V, and solves least-squares systems
 * from those factors. The decomposition runs in strict order: reflections reduce the matrix to two
 * diagonals and leave their vectors in a, V and then U are built from those vectors, and iterative
 * rotations drive the superdiagonal to zero while being applied to the columns of U and V as well.
 * The variables g and l carry values from one phase or pass into the next, so the loops cannot be
 * reordered. The solver uses the three factors only after a successful decomposition.
 */
#include "reconstruction/svd.h"

#include <algorithm>
#include <cmath>

namespace zarp {

namespace {

// A sign of zero counts as positive: (2, -3) gives -2, (2, 0) gives 2.
double withSignOf(double magnitude, double sign) {
    return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

}  // namespace

bool SvdDecompose(Host& host, DenseMatrix& a, std::vector<double>& w, DenseMatrix& v) {
    const int m = a.rows, n = a.cols;
    // Both refusals come before any output is touched, so a, w and v keep their contents.
    if (n > kSvdMaxColumns) {
        host.message("SVD: the matrix has more than 100 columns");
        return false;
    }
    if (m <= 0 || n <= 0) {
        host.message("SVD: the matrix is empty");
        return false;
    }
    w.assign(static_cast<size_t>(n), 0.0);
    // v is replaced here while a still holds the input, so the two must be different objects.
    v = DenseMatrix(n, n);
    std::vector<double> rv1(static_cast<size_t>(n), 0.0);

    // Householder reduction to upper bidiagonal form: w holds the diagonal, rv1 the superdiagonal
    // (rv1[i] couples w[i - 1] and w[i]; rv1[0] is 0).
    double g = 0.0, scale = 0.0, anorm = 0.0;
    int l = 0;
    for (int i = 0; i < n; ++i) {
        l = i + 1;
        // Stores the superdiagonal element formed by the row step of the previous pass, so it must
        // precede the reset of g and scale. It also replaces the scratch value that step left in
        // rv1[i].
        rv1[i] = scale * g;
        g = scale = 0.0;
        double s = 0.0;
        if (i < m) {
            for (int k = i; k < m; ++k) scale += std::fabs(a(k, i));
            // A column of zeros needs no reflection; skipping it avoids dividing by zero and
            // leaves w[i] at 0. Scaling by the sum of magnitudes keeps the squares from
            // overflowing or underflowing.
            if (scale != 0.0) {
                for (int k = i; k < m; ++k) {
                    a(k, i) /= scale;
                    s += a(k, i) * a(k, i);
                }
                const double f = a(i, i);
                // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits.
                // For a column (3, 4) the scale is 7, s is 25/49 and g is -5/7, which makes w[i]
                // equal to -5; negative values are turned positive only at convergence.
                g = -withSignOf(std::sqrt(s), f);
                const double h = f * g - s;
                a(i, i) = f - g;
                for (int j = l; j < n; ++j) {
                    double t = 0.0;
                    for (int k = i; k < m; ++k) t += a(k, i) * a(k, j);
                    const double fj = t / h;
                    for (int k = i; k < m; ++k) a(k, j) += fj * a(k, i);
                }
                for (int k = i; k < m; ++k) a(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m && i != n - 1) {
            for (int k = l; k < n; ++k) scale += std::fabs(a(i, k));
            if (scale != 0.0) {
                for (int k = l; k < n; ++k) {
                    a(i, k) /= scale;
                    s += a(i, k) * a(i, k);
                }
                const double f = a(i, l);
                g = -withSignOf(std::sqrt(s), f);
                const double h = f * g - s;
                a(i, l) = f - g;
                // The entries of rv1 from l on serve as scratch for the row reflection; later
                // passes overwrite them with the real superdiagonal.
                for (int k = l; k < n; ++k) rv1[k] = a(i, k) / h;
                for (int j = l; j < m; ++j) {
                    double t = 0.0;
                    for (int k = l; k < n; ++k) t += a(j, k) * a(i, k);
                    for (int k = l; k < n; ++k) a(j, k) += t * rv1[k];
                }
                for (int k = l; k < n; ++k) a(i, k) *= scale;
            }
        }
        // The largest sum of a diagonal and its superdiagonal magnitude sets the scale against
        // which elements are later judged negligible.
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Right-hand transformations into V.
    for (int i = n - 1; i >= 0; --i) {
        // Skipped on the first pass, which has no columns to its right; g and l are then set at
        // the bottom, so each later pass sees rv1[i + 1] and i + 1.
        if (i < n - 1) {
            if (g != 0.0) {
                // Two divisions rather than one product keep a tiny a(i, l) from underflowing.
                for (int j = l; j < n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
                for (int j = l; j < n; ++j) {
                    double t = 0.0;
                    for (int k = l; k < n; ++k) t += a(i, k) * v(k, j);
                    for (int k = l; k < n; ++k) v(k, j) += t * v(k, i);
                }
            }
            for (int j = l; j < n; ++j) v(i, j) = v(j, i) = 0.0;
        }
        v(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }

    // Left-hand transformations into U (in place of A).
    for (int i = std::min(m, n) - 1; i >= 0; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j < n; ++j) a(i, j) = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j < n; ++j) {
                double t = 0.0;
                for (int k = l; k < m; ++k) t += a(k, i) * a(k, j);
                const double f = (t / a(i, i)) * g;
                for (int k = i; k < m; ++k) a(k, j) += f * a(k, i);
            }
            for (int j = i; j < m; ++j) a(j, i) *= g;
        } else {
            // Without a reflection the column becomes a unit vector, once the 1 is added to its
            // diagonal below.
            for (int j = i; j < m; ++j) a(j, i) = 0.0;
        }
        a(i, i) += 1.0;
    }

    // Diagonalisation of the bidiagonal form: implicitly shifted QR sweeps, one singular value at a
    // time from the bottom. An element counts as zero when adding it to the norm leaves the norm as is.
    for (int k = n - 1; k >= 0; --k) {
        // The loop ends only by convergence or by the failure return. Convergence is tested before
        // the limit, so the result of the 30th sweep still counts.
        for (int its = 0;; ++its) {
            bool cancel = true;
            int nm = 0;
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                // Finds the start l of the unsplit block ending at k. Testing l == 0 first keeps
                // w[nm] from being read at index -1. With a norm of 1, an element of 1e-17 is
                // negligible and one of 1e-15 is not.
                if (l == 0 || std::fabs(rv1[l]) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm) break;
            }
            if (cancel) {
                // w[nm] is negligible: rotate the superdiagonal element rv1[l] away.
                double c = 0.0, s = 1.0;
                // Starting with c = 0 and s = 1 takes all of rv1[l] out in the first step; each
                // rotation passes a smaller remainder to the next row until it is negligible.
                // These rotations act from the left, so only columns of U change.
                for (int i = l; i <= k; ++i) {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    double h = std::hypot(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 0; j < m; ++j) {
                        const double y = a(j, nm), z = a(j, i);
                        a(j, nm) = y * c + z * s;
                        a(j, i) = z * c - y * s;
                    }
                }
            }
            // Read after the cancellation, which may have changed w[k].
            double z = w[k];
            if (l == k) {
                // Converged; singular values are made non-negative.
                if (z < 0.0) {
                    w[k] = -z;
                    // Negating the column of V together with its singular value leaves the product
                    // U diag(w) V^T unchanged.
                    for (int j = 0; j < n; ++j) v(j, k) = -v(j, k);
                }
                break;
            }
            if (its == kSvdMaxIterations) {
                host.message("SVD: No convergence in 30 SVDCMP iterations");
                return false;
            }
            // Shift from the bottom 2 x 2 minor.
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            double h = rv1[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = std::hypot(f, 1.0);
            // Giving the root the sign of f keeps the denominator at least 1 in size: f = -3 gives
            // about -6.16, where adding a positive root would nearly cancel.
            f = ((x - z) * (x + z) + h * ((y / (f + withSignOf(g, f))) - h)) / x;
            // Next QR transformation.
            double c = 1.0, s = 1.0;
            // Each step rotates two columns of V, which creates an element below the diagonal,
            // then two columns of U, which moves it back above and one place further down, until
            // it leaves the block at k.
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = std::hypot(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 0; jj < n; ++jj) {
                    const double xv = v(jj, j), zv = v(jj, i);
                    v(jj, j) = xv * c + zv * s;
                    v(jj, i) = zv * c - xv * s;
                }
                z = std::hypot(f, h);
                w[j] = z;
                // When z is 0 the previous c and s stay in use; they still form a valid rotation.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 0; jj < m; ++jj) {
                    const double ya = a(jj, j), za = a(jj, i);
                    a(jj, j) = ya * c + za * s;
                    a(jj, i) = za * c - ya * s;
                }
            }
            // The first step wrote a value into rv1[l] that belongs to no matrix element; the
            // block starts at l, so its coupling to the row above must be 0.
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    return true;
}

// Works right to left through the factors: projects b on each column of U, divides by the singular
// value, then combines the columns of V. b needs at least as many entries as u has rows.
std::vector<double> SvdSolve(const DenseMatrix& u, const std::vector<double>& w, const DenseMatrix& v,
                             const std::vector<double>& b) {
    const int m = u.rows, n = u.cols;
    std::vector<double> tmp(static_cast<size_t>(n), 0.0), g(static_cast<size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
        // The skipped entry of tmp stays 0, so that direction adds nothing to the solution. The
        // comparison is exact: a tiny nonzero value still divides and can magnify noise in b.
        if (w[j] == 0.0) continue;
        double s = 0.0;
        for (int i = 0; i < m; ++i) s += u(i, j) * b[i];
        tmp[j] = s / w[j];
    }
    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int k = 0; k < n; ++k) s += v(j, k) * tmp[k];
        g[j] = s;
    }
    return g;
}

}  // namespace zarp
