/*
 * Computes the smallest position spread that Poisson light signals allow, at one point or over a
 * grid of points. crlbFisherAt sums the information of the PMs read out at the point,
 * crlbFromFisher inverts that matrix, and CrlbAt chains the two. For a map, crlbGridOverPms lays
 * out the nodes and ComputeCrlbMap evaluates them on threads that share the inputs and write into
 * the same two vectors. An unusable point travels as a cleared flag, stays NaN in the map, is
 * skipped by the range functions and is printed as nan.
 */
#include "reconstruction/crlb.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

#include "core/file_io.h"
#include "core/text_format.h"
#include "geometry/active_pms.h"

namespace zarp {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSlopeStep2D = 100.0;  // um: one cell of the 2D table each way

// Whether PM i is read out for an event at (x, y) whose main PM is `main` (rings mode), as the
// redraw form of the active-PM selection decides it.
bool inRings(const PmArray& pm, const DetectorSettings& d, int main, int i) {
    if (pm.Disabled[i]) return false;
    const double pr = static_cast<double>(d.iOFFPMT) * d.iNumRings;
    const double dx = pm.X[i] - pm.X[main], dy = pm.Y[i] - pm.Y[main];
    // With an iOFFPMT of 75 and 2 rings, pr is 150: square packing keeps offsets up to 180 on each
    // axis, otherwise PMs closer than sqrt(1.5) x 150, about 184, are kept.
    if (d.SquarePacking()) return std::fabs(dx) <= 1.2 * pr && std::fabs(dy) <= 1.2 * pr;
    return dx * dx + dy * dy < 1.5 * pr * pr;
}

// The lookup value of PM i at the offset (dx, dy) = (PM centre - event), and its gradient with
// respect to the event position. False when the value is not usable (zero).
bool valueAndGradient(const LrfLookup& k, int i, double dx, double dy, double& a, double& gx, double& gy) {
    const double f = k.factor[i];
    // The 2D table is common to the PMs, which differ only by their factor; in the 1D case each PM
    // has its own table pointer.
    if (k.mode2D && k.table2D) {
        a = coords2DAt(k, dx, dy) * f;
        // A step of the event by +h is a step of the offset by -h.
        const double h = kSlopeStep2D;
        gx = (coords2DAt(k, dx - h, dy) - coords2DAt(k, dx + h, dy)) * f / (2 * h);
        gy = (coords2DAt(k, dx, dy - h) - coords2DAt(k, dx, dy + h)) * f / (2 * h);
    } else {
        const double* L = k.table[i];
        const double d = std::sqrt(dx * dx + dy * dy);
        const double u = d * 0.01;
        const int b = static_cast<int>(u);
        // Reads one bin past b, which the caller's span test keeps inside the usable LRF. For d =
        // 250, L[2] = 10, L[3] = 6 and f = 1, the rise is -4, the value 8 and the slope -0.04 per
        // um.
        const double rise = L[b + 1] - L[b];
        a = (L[b] + rise * (u - b)) * f;
        // dA/dd along the segment, times dd/dx = -(dx / d) (the offset shrinks as the event nears).
        const double slope = rise * 0.01 * f;
        // Directly over a PM centre dx / d would be 0 / 0, and the NaN would spread through the
        // sums.
        if (d > 0.0) {
            gx = -slope * dx / d;
            gy = -slope * dy / d;
        } else {
            gx = gy = 0.0;  // the cone's tip: no direction is preferred
        }
    }
    // The caller divides by this value, so zero, negative and NaN results are all refused.
    return a > 0.0;
}

}  // namespace

// A single unusable PM discards the whole sum, not just its own term. With no PM selected the
// result is ok with a zero matrix, which crlbFromFisher then rejects by its determinant.
CrlbFisher crlbFisherAt(const LrfLookup& k, const CrlbPms& pms, double x, double y) {
    CrlbFisher f;
    const PmArray& pm = pms.pm;
    const int main = pms.ringsPerPoint ? nearestPm(pm, x, y) : 0;
    // The ML search's span test: bin trunc(d / 100) > maxIndex - 2 is beyond the usable LRF.
    const double dLimit = (k.maxIndex - 1) * kResponseBinUm;
    // With maxIndex = 0 the limit would be -100 um, whose square would admit PMs within 100 um; -1
    // makes the test below fail at any distance.
    const double d2Limit = k.maxIndex >= 1 ? dLimit * dLimit : -1.0;
    for (int i = 1; i <= pm.Count && i <= kMaxPms; ++i) {
        const bool on = pms.ringsPerPoint ? (main > 0 && inRings(pm, pms.det, main, i)) : pm.Active[i];
        if (!on) continue;
        const double dx = k.X[i] - x, dy = k.Y[i] - y;
        // Written as a negation so that a NaN distance fails as well.
        if (!(dx * dx + dy * dy < d2Limit)) return CrlbFisher{};
        double a, gx, gy;
        if (!valueAndGradient(k, i, dx, dy, a, gx, gy)) return CrlbFisher{};
        // mu = E A at E = 1: d mu / dx = gx, d mu / dy = gy, d mu / dE = A.
        const double w = 1.0 / a;
        f.xx += gx * gx * w;
        f.xy += gx * gy * w;
        f.yy += gy * gy * w;
        f.xe += gx;  // gx A / A
        f.ye += gy;
        f.ee += a;  // A A / A
        ++f.pms;
    }
    f.ok = true;
    return f;
}

CrlbPoint crlbFromFisher(const CrlbFisher& f, const CrlbOptions& o) {
    CrlbPoint out;
    out.activePms = f.pms;
    if (!f.ok) return out;
    double vx, vy, ve = 0.0;
    if (o.energyFree) {
        // The variances are the diagonal cofactors over the determinant. With xx = 4, yy = ee = xe
        // = 1 and the rest 0, cxx = 1 and det = 3, so vx = 1/3; with the energy known it would be
        // 1/4.
        const double cxx = f.yy * f.ee - f.ye * f.ye, cyy = f.xx * f.ee - f.xe * f.xe;
        const double cee = f.xx * f.yy - f.xy * f.xy;
        const double det =
            f.xx * cxx - f.xy * (f.xy * f.ee - f.ye * f.xe) + f.xe * (f.xy * f.ye - f.yy * f.xe);
        // Each PM adds a matrix of rank one, so in exact arithmetic fewer than three PMs give a
        // zero determinant here, and fewer than two in the known-energy case.
        if (!(det > 0.0)) return out;
        vx = cxx / det;
        vy = cyy / det;
        ve = cee / det;
    } else {
        const double det = f.xx * f.yy - f.xy * f.xy;
        if (!(det > 0.0)) return out;
        vx = f.yy / det;
        vy = f.xx / det;
    }
    // A determinant barely above zero can overflow the quotients, and rounding can turn a cofactor
    // negative; neither may reach the square roots.
    if (!(vx > 0.0 && vy > 0.0 && std::isfinite(vx) && std::isfinite(vy))) return out;
    out.valid = true;
    out.sigmaX = std::sqrt(vx);
    out.sigmaY = std::sqrt(vy);
    out.sigmaE = ve > 0.0 ? std::sqrt(ve) : 0.0;
    return out;
}

CrlbPoint CrlbAt(const LrfLookup& k, const CrlbPms& pms, const CrlbOptions& o, double x, double y) {
    return crlbFromFisher(crlbFisherAt(k, pms, x, y), o);
}

CrlbGrid crlbGridOverPms(const PmArray& pm, const DetectorSettings& det, int nodesLong) {
    CrlbGrid g;
    double lox = 0, hix = 0, loy = 0, hiy = 0;
    bool any = false;
    for (int i = 1; i <= pm.Count && i <= kMaxPms; ++i) {
        if (pm.Disabled[i]) continue;
        lox = any ? std::min(lox, pm.X[i]) : pm.X[i];
        hix = any ? std::max(hix, pm.X[i]) : pm.X[i];
        loy = any ? std::min(loy, pm.Y[i]) : pm.Y[i];
        hiy = any ? std::max(hiy, pm.Y[i]) : pm.Y[i];
        any = true;
    }
    // The default grid has no nodes, which ComputeCrlbMap turns into an empty map.
    if (!any || nodesLong < 2) return g;
    const double h = det.PmHalfSize();
    lox -= h, hix += h, loy -= h, hiy += h;
    const double longSide = std::max(hix - lox, hiy - loy);
    g.step = longSide / (nodesLong - 1);
    if (!(g.step > 0.0)) return CrlbGrid{};
    // The 1e-9 keeps a quotient that rounding left just under a whole number from losing a node. A
    // box of 1000 x 640 with nodesLong = 11 has step 100, 11 nodes in x and floor(6.4) + 1 = 7 in
    // y; these span 600, leaving 20 at each end.
    g.nx = static_cast<int>(std::floor((hix - lox) / g.step + 1e-9)) + 1;
    g.ny = static_cast<int>(std::floor((hiy - loy) / g.step + 1e-9)) + 1;
    // Centred on the box, so that a symmetric array gives a symmetric grid.
    g.x0 = 0.5 * (lox + hix) - 0.5 * (g.nx - 1) * g.step;
    g.y0 = 0.5 * (loy + hiy) - 0.5 * (g.ny - 1) * g.step;
    return g;
}

CrlbMap ComputeCrlbMap(const LrfLookup& k, const CrlbPms& pms, const CrlbOptions& o, const CrlbGrid& g,
                       int threads) {
    CrlbMap m;
    m.grid = g;
    m.energyFree = o.energyFree;
    // Filled with NaN first, because the loop skips invalid nodes without writing to them.
    m.sigmaX.assign(g.nodes(), kNaN);
    m.sigmaY.assign(g.nodes(), kNaN);
    // Must come before the clamp below, whose upper bound may not be less than 1.
    if (g.nodes() == 0) return m;
    auto rows = [&](int from, int to) {
        for (int j = from; j < to; ++j)
            for (int i = 0; i < g.nx; ++i) {
                const CrlbPoint p = CrlbAt(k, pms, o, g.x(i), g.y(j));
                if (!p.valid) continue;
                const size_t at = static_cast<size_t>(j) * g.nx + i;
                m.sigmaX[at] = p.sigmaX;
                m.sigmaY[at] = p.sigmaY;
            }
    };
    const int n = std::clamp(threads, 1, g.ny);
    if (n == 1) {
        rows(0, g.ny);
        return m;
    }
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) {
        // The product is formed in 64 bits before dividing. Ten rows on four threads split at 0,
        // 2, 5, 7 and 10, so the blocks touch without gap or overlap.
        const int from = static_cast<int>(static_cast<int64_t>(g.ny) * t / n);
        const int to = static_cast<int>(static_cast<int64_t>(g.ny) * (t + 1) / n);
        pool.emplace_back(rows, from, to);
    }
    // The threads hold references to locals of this call, so they must end before it returns.
    for (std::thread& th : pool) th.join();
    return m;
}

// Leaves low and high untouched when it returns false.
bool crlbRange(const std::vector<double>& values, double& low, double& high) {
    bool any = false;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    return any;
}

bool crlbDisplayRange(const std::vector<double>& values, double& low, double& high) {
    std::vector<double> v;
    v.reserve(values.size());
    for (double x : values)
        if (std::isfinite(x)) v.push_back(x);
    if (v.empty()) return false;
    // Rounds down: 101 valid values give index 95, and two give index 0, so that low and high
    // coincide.
    const size_t q = (v.size() - 1) * 95 / 100;
    // Reorders only the local copy; the layer itself must keep its node order.
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(q), v.end());
    high = v[q];
    low = *std::min_element(v.begin(), v.end());
    return true;
}

namespace {

void appendShortest(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "nan";
        return;
    }
    char buf[64];
    // Without a precision argument to_chars writes the shortest text that reads back exactly,
    // whatever the locale; a double needs at most 24 characters.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

std::string crlbMapText(const CrlbMap& m) {
    const CrlbGrid& g = m.grid;
    std::string t =
        "> Cramer-Rao bound map: " + std::to_string(g.nx) + " x " + std::to_string(g.ny) + " nodes, step ";
    appendShortest(t, g.step);
    t += std::string(" um, energy ") + (m.energyFree ? "free" : "known") +
         "; X[um] Y[um] SigmaX[um] SigmaY[um]\r\n";
    t.reserve(t.size() + g.nodes() * 48);
    for (int j = 0; j < g.ny; ++j)
        for (int i = 0; i < g.nx; ++i) {
            appendShortest(t, g.x(i));
            t += ' ';
            appendShortest(t, g.y(j));
            t += ' ';
            appendShortest(t, m.sx(i, j));
            t += ' ';
            appendShortest(t, m.sy(i, j));
            t += "\r\n";
        }
    return t;
}

bool writeCrlbMap(const std::string& path, const CrlbMap& m) {
    return saveFile(path, crlbMapText(m)).empty();
}

std::string crlbPointLine(double x, double y, const CrlbPoint& p) {
    std::string l = "CRLB at X=" + formatGeneral(x, 6) + " Y=" + formatGeneral(y, 6) + " um: ";
    if (!p.valid) return l + "not defined (a PM lies beyond the LRF span, or the PMs see no light)";
    l += "sigmaX " + formatGeneral(p.sigmaX, 4) + " sigmaY " + formatGeneral(p.sigmaY, 4) + " um (FWHM " +
         formatGeneral(kFwhmPerSigma * p.sigmaX, 4) + " x " + formatGeneral(kFwhmPerSigma * p.sigmaY, 4) +
         " um), " + std::to_string(p.activePms) + " PMs";
    return l;
}

}  // namespace zarp
