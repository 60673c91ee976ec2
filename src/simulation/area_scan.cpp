#include "simulation/area_scan.h"

#include <cmath>

#include "core/numeric.h"

namespace zarp {

std::optional<ScanGrid> largeScaleGrid(int32_t xFrom, int32_t xTo, int32_t yFrom, int32_t yTo, int32_t step,
                                       bool border, std::string& error) {
    ScanGrid g;
    g.step = step < 1 ? 1 : step;
    g.largeScale = true;
    const double s = g.step;
    g.i0 = static_cast<int32_t>(roundToInt(xFrom / s));
    g.i1 = static_cast<int32_t>(roundToInt(xTo / s));
    g.j0 = static_cast<int32_t>(roundToInt(yFrom / s));
    g.j1 = static_cast<int32_t>(roundToInt(yTo / s));
    if (border) {
        --g.i0, ++g.i1, --g.j0, ++g.j1;
    }
    if (g.i1 - g.i0 >= kMaxScanNodes - 1) {
        error = "Too small step in X!";
        return std::nullopt;
    }
    if (g.j1 - g.j0 >= kMaxScanNodes - 1) {
        error = "Too small step in Y!";
        return std::nullopt;
    }
    return g;
}

ScanGrid smallScaleGrid(int32_t msSize, int32_t step) {
    ScanGrid g;
    g.step = step < 1 ? 1 : step;
    g.largeScale = false;
    const int32_t n = static_cast<int32_t>(std::trunc(msSize / 2.0 / g.step));
    g.i0 = g.j0 = -n;
    g.i1 = g.j1 = n;
    return g;
}

void AreaMaps::reset(const ScanGrid& g) {
    grid = g;
    const size_t n = static_cast<size_t>(g.nodes());
    recX.assign(n, 0);
    recY.assign(n, 0);
    dispX.assign(n, 0);
    dispY.assign(n, 0);
    resX.assign(n, 0);
    resY.assign(n, 0);
    coefX.assign(n, 1.0);
    coefY.assign(n, 1.0);
    mainPm.assign(n, 1);
    events.assign(n, -1);
    innerResolution = false;
}

int32_t fwhmOf(double sigma) {
    return static_cast<int32_t>(roundToInt(kFwhmPerSigma * sigma));
}

double distortionCoefficient(double stretch) {
    return stretch == 0.0 ? 0.0 : 1.0 / stretch;
}

int32_t correctedResolution(int32_t resolution, double coefficient) {
    return static_cast<int32_t>(roundToInt(resolution * coefficient));
}

double stretchFromSteps(double plus, double minus, double offset) {
    return std::fabs(plus - minus) / (2.0 * offset);
}

namespace {

// The local stretch along one axis at interior position p of a line of n nodes: r(q) the
// reconstructed coordinate and pm(q) the main PM of node q. Differences are taken only between
// nodes that share the main PM, as the reconstruction jumps where the main PM changes.
template <class R, class P>
std::optional<double> lineStretch(int p, int n, double s, R r, P pm) {
    const bool left = pm(p - 1) == pm(p), right = pm(p + 1) == pm(p);
    if (left && right) return std::fabs(r(p + 1) - r(p - 1)) / (2.0 * s);
    if (left) return std::fabs(r(p) - r(p - 1)) / s;
    if (right) return std::fabs(r(p + 1) - r(p)) / s;
    // The node is alone with its main PM along this line.
    if (p == 1) return std::fabs(r(p + 1) - r(p)) / s;
    if (p == n - 2) return std::fabs(r(p) - r(p - 1)) / s;
    if (pm(p - 2) == pm(p - 1) && pm(p + 2) == pm(p + 1))
        return (std::fabs(r(p - 1) - r(p - 2)) + std::fabs(r(p + 2) - r(p + 1))) / (2.0 * s);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> distortionFromGridNodes(AreaMaps& m) {
    const ScanGrid& g = m.grid;
    const int nx = g.nx(), ny = g.ny();
    const double s = g.step;
    for (int b = 1; b < ny - 1; ++b) {
        for (int a = 1; a < nx - 1; ++a) {
            const int k = m.at(a, b);
            const auto fx = lineStretch(
                a, nx, s, [&](int q) { return static_cast<double>(m.recX[m.at(q, b)]); },
                [&](int q) { return m.mainPm[m.at(q, b)]; });
            if (!fx) return std::string("Error: Unexpected PMT geometry in x");
            const auto fy = lineStretch(
                b, ny, s, [&](int q) { return static_cast<double>(m.recY[m.at(a, q)]); },
                [&](int q) { return m.mainPm[m.at(a, q)]; });
            if (!fy) return std::string("Error: Unexpected PMT geometry in y");
            m.coefX[k] = distortionCoefficient(*fx);
            m.coefY[k] = distortionCoefficient(*fy);
            m.resX[k] = correctedResolution(m.resX[k], m.coefX[k]);
            m.resY[k] = correctedResolution(m.resY[k], m.coefY[k]);
        }
    }
    // The outer rows and columns only served as neighbours.
    for (int b = 0; b < ny; ++b)
        for (int a = 0; a < nx; ++a)
            if (a == 0 || b == 0 || a == nx - 1 || b == ny - 1) m.resX[m.at(a, b)] = m.resY[m.at(a, b)] = 0;
    m.innerResolution = true;
    return std::nullopt;
}

void computeDisplacements(AreaMaps& m) {
    const ScanGrid& g = m.grid;
    for (int b = 0; b < g.ny(); ++b)
        for (int a = 0; a < g.nx(); ++a) {
            const int k = m.at(a, b);
            m.dispX[k] = static_cast<int32_t>(g.nodeX(a)) - m.recX[k];
            m.dispY[k] = static_cast<int32_t>(g.nodeY(b)) - m.recY[k];
        }
}

namespace {

struct Pt {
    double x, y;
};

double cross(Pt u, Pt v) {
    return u.x * v.y - u.y * v.x;
}

// Where the line through p with direction slope k (dx per dy) meets the segment a -> b, as the
// fraction of a -> b; nothing when they are parallel.
std::optional<double> alongAtSlopeDxDy(Pt p, double k, Pt a, Pt b) {
    const double den = (b.x - a.x) - k * (b.y - a.y);
    if (den == 0.0) return std::nullopt;
    return (p.x - a.x + k * (a.y - p.y)) / den;
}
// The same with the slope given as dy per dx.
std::optional<double> alongAtSlopeDyDx(Pt p, double m, Pt a, Pt b) {
    const double den = (b.y - a.y) - m * (b.x - a.x);
    if (den == 0.0) return std::nullopt;
    return (p.y - a.y + m * (a.x - p.x)) / den;
}

}  // namespace

bool correctPosition(const AreaMaps& m, double& x, double& y) {
    const ScanGrid& g = m.grid;
    const int nx = g.nx(), ny = g.ny();
    if (nx == 0 || ny == 0) return false;
    // 1. The node whose reconstructed position is nearest.
    int na = 0, nb = 0;
    double best = 1e20;
    for (int b = 0; b < ny; ++b)
        for (int a = 0; a < nx; ++a) {
            const int k = m.at(a, b);
            const double dx = x - m.recX[k], dy = y - m.recY[k];
            const double d = dx * dx + dy * dy;
            if (d < best) best = d, na = a, nb = b;
        }
    auto rec = [&](int a, int b) {
        const int k = m.at(a, b);
        return Pt{static_cast<double>(m.recX[k]), static_cast<double>(m.recY[k])};
    };
    const Pt A = rec(na, nb);
    // 2. Off the node lines by at least 1 um, so no slope below divides by zero.
    Pt P{x, y};
    if (std::fabs(P.x - A.x) < 1.0) P.x += 1.0;
    if (std::fabs(P.y - A.y) < 1.0) P.y += 1.0;
    int c = P.x > A.x ? 1 : -1, d = P.y > A.y ? 1 : -1;
    auto inside = [&](int a, int b) { return a >= 0 && b >= 0 && a < nx && b < ny; };
    // The quadrant of the distorted map: P lies between the directions to the neighbours along X
    // and along Y; on the far side of one of them the cell is the one beyond it.
    if (inside(na + c, nb) && inside(na, nb + d)) {
        const Pt ex = rec(na + c, nb), ey = rec(na, nb + d);
        const Pt u{ex.x - A.x, ex.y - A.y}, v{ey.x - A.x, ey.y - A.y}, w{P.x - A.x, P.y - A.y};
        const double turn = cross(u, v);
        if (turn != 0.0) {
            if (cross(u, w) * turn < 0.0)
                d = -d;
            else if (cross(w, v) * turn < 0.0)
                c = -c;
        }
    }
    // 3. The cell must lie in the map and, on the large scale, under one main PM.
    if (!inside(na + c, nb) || !inside(na, nb + d) || !inside(na + c, nb + d)) return false;
    if (g.largeScale) {
        const int32_t main = m.mainPm[m.at(na, nb)];
        if (m.mainPm[m.at(na + c, nb)] != main || m.mainPm[m.at(na, nb + d)] != main ||
            m.mainPm[m.at(na + c, nb + d)] != main)
            return false;
    }
    // 4. Inverse interpolation on the quadrilateral A (node), B (along X), C (along Y), D.
    const Pt B = rec(na + c, nb), C = rec(na, nb + d), D = rec(na + c, nb + d);
    if (C.y == A.y || D.y == B.y || B.x == A.x || D.x == C.x) return false;
    // Lines of constant fx: the slope (dx per dy) of the sides A-C and B-D, interpolated by the
    // horizontal distance of P; where this line meets the sides A-B and C-D gives fx there.
    const double k0 = (C.x - A.x) / (C.y - A.y), k1 = (D.x - B.x) / (D.y - B.y);
    const double k = k0 + (k1 - k0) * (P.x - A.x) / (B.x - A.x);
    const auto fxNear = alongAtSlopeDxDy(P, k, A, B), fxFar = alongAtSlopeDxDy(P, k, C, D);
    // Lines of constant fy likewise, from the sides A-B and C-D and the vertical distance of P.
    const double m0 = (B.y - A.y) / (B.x - A.x), m1 = (D.y - C.y) / (D.x - C.x);
    const double mm = m0 + (m1 - m0) * (P.y - A.y) / (C.y - A.y);
    const auto fyNear = alongAtSlopeDyDx(P, mm, A, C), fyFar = alongAtSlopeDyDx(P, mm, B, D);
    if (!fxNear || !fxFar || !fyNear || !fyFar) return false;
    // fx runs from its near-side to its far-side value as fy goes from 0 to 1, and fy likewise
    // with fx: the coupled pair.
    const double gx = *fxFar - *fxNear, gy = *fyFar - *fyNear;
    const double den = 1.0 - gx * gy;
    if (den == 0.0) return false;
    const double fy = (*fyNear + *fxNear * gy) / den;
    const double fx = *fxNear + gx * fy;
    // The node plus the step times the offsets: an undistorted field gives the position back.
    x = g.nodeX(na) + c * g.step * fx;
    y = g.nodeY(nb) + d * g.step * fy;
    return true;
}

}  // namespace zarp
