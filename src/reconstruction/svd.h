#pragma once
// Singular value decomposition of a small dense matrix (Golub-Kahan-Reinsch: Householder
// bidiagonalisation, then implicitly shifted QR sweeps on the bidiagonal) and the least-squares solve
// built on it. The gain estimation from flood data solves its overdetermined system with these.

#include <cstddef>
#include <vector>

#include "core/host.h"

namespace zarp {

inline constexpr int kSvdMaxColumns = 100;
inline constexpr int kSvdMaxIterations = 30;

// A dense matrix stored row by row.
struct DenseMatrix {
    int rows = 0;
    int cols = 0;
    std::vector<double> v;

    DenseMatrix() = default;
    DenseMatrix(int r, int c) : rows(r), cols(c), v(static_cast<size_t>(r) * static_cast<size_t>(c), 0.0) {}
    double& operator()(int i, int j) { return v[static_cast<size_t>(i) * cols + j]; }
    double operator()(int i, int j) const { return v[static_cast<size_t>(i) * cols + j]; }
};

// Decomposes the m x n matrix `a` into U diag(w) V^T: `a` is overwritten with U (m x n), `w` gets the
// n singular values (not sorted, not negative) and `v` the n x n matrix V. At most 30 QR sweeps per
// singular value; when they do not suffice the host shows "SVD: No convergence in 30 SVDCMP
// iterations" and false is returned with the decomposition incomplete. More than 100 columns, or an
// empty matrix, is refused with a message and false.
bool SvdDecompose(Host& host, DenseMatrix& a, std::vector<double>& w, DenseMatrix& v);

// Least-squares solution of A g = b from the decomposition: g = V diag(1/w) U^T b, where a singular
// value of exactly 0 contributes 0 (callers that want a threshold set small values to 0 first).
std::vector<double> SvdSolve(const DenseMatrix& u, const std::vector<double>& w, const DenseMatrix& v,
                             const std::vector<double>& b);

}  // namespace zarp
