#include "optics/expected_photoelectrons.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/text_format.h"
#include "geometry/photocathode.h"
#include "optics/wavelength.h"
#include "optics/window_optics.h"

namespace zarp {

namespace {

bool inside(const SolidAngleOptions& o, double dx, double dy) {
    switch (o.shape) {
        case 1:
            return insideSquare(o.h, dx, dy);
        case 2:
            return insideHexagon(o.h, dx, dy);
        default:
            return insideRound(o.hSq, dx, dy);
    }
}

int angularIndex(double sinTheta) {
    const int i = static_cast<int>(roundToInt(sinTheta * 1000.0 + 1.0));
    return std::clamp(i, 1, kAngularPoints);
}

// The response factors shared by both integrals, for an incidence cosine cosT and sine sinT.
double factors(const SolidAngleOptions& o, bool useAngular, double sinT, double cosT) {
    double f = 1.0;
    if (useAngular) f *= o.angular[angularIndex(sinT)];
    if (o.fresnel) f *= windowTransmission(o, cosT);
    if (o.gridAngular) f *= std::max(0.0, (1.0 - o.g) * (1.0 - o.g / cosT));
    return f;
}

}  // namespace

SolidAngleOptions expectedPeOptions(const OpticsInputs& in) {
    SolidAngleOptions o;
    const auto& det = in.det;
    const auto& sw = in.switches;
    const auto& opt = in.settings;
    o.L = det.iPMTtoMS;
    o.T = det.iWindowThickness;
    o.n = opt.eRefrIndex.value;
    o.refraction = sw.outputWindow;
    o.shape = det.cbPMTshape;
    o.h = det.PmHalfSize();
    o.hSq = o.h * o.h;
    o.b = static_cast<int>(roundToInt(o.h / 100.0));
    o.e = o.h / (o.b + 0.49);
    o.angular = sw.angular ? in.state.AngularTable.data() : nullptr;
    o.angularInRefraction = sw.knowsAngle;
    o.fresnel = in.state.FresnelAbsorption;
    o.gap = det.cbGap;
    o.mu = in.state.WindowMu;
    o.gridAngular = !opt.cbAngleIndependent;
    o.g = 1.0 - std::sqrt(opt.eGridNormTransm.value);
    return o;
}

double windowTransmission(const SolidAngleOptions& o, double cosTheta) {
    const double sinT2 = std::max(0.0, 1.0 - cosTheta * cosTheta);
    const double cosR = std::sqrt(std::max(0.0, 1.0 - sinT2 / (o.n * o.n)));
    return WindowTransmission(o.n, o.mu, o.T, o.gap, o.refraction, cosTheta, cosR);
}

double DirectSolidAngle(const SolidAngleOptions& o, const AreaMap* area, double sx, double sy) {
    const int b = o.b;
    const double e = o.e;
    const double L2 = o.L * o.L;
    const bool plain = !area && !o.angular && !o.fresnel && !o.gridAngular;
    double sum = 0.0;
    for (int k = -b; k <= b; ++k) {
        const double ye = k * e;
        const double dy = ye - sy;
        const double dy2L2 = dy * dy + L2;
        const int ay = static_cast<int>(roundToInt(k / 10.0)) + 30;
        for (int j = -b; j <= b; ++j) {
            const double xe = j * e;
            if (!inside(o, xe, ye)) continue;
            const double dx = xe - sx;
            const double rho2 = dx * dx;
            const double C = std::sqrt(rho2 + dy2L2);
            const double invC = 1.0 / C;
            double w = invC * invC * invC;
            if (!plain) {
                if (area) {
                    const int ax = static_cast<int>(roundToInt(j / 10.0)) + 30;
                    // Beyond the 61 mm map there is no data: insensitive, as in the tracking.
                    const bool inMap = ax >= 0 && ax < kAreaMapSide && ay >= 0 && ay < kAreaMapSide;
                    w *= inMap ? area->at(ax, ay) : 0.0;
                }
                const double rho = std::sqrt(rho2 + dy * dy);
                w *= factors(o, o.angular != nullptr, rho * invC, o.L * invC);
            }
            sum += w;
        }
    }
    return e * e * o.L * sum;
}

namespace {

struct RefractionWalk {
    const SolidAngleOptions& o;
    double sx, sy;  // source relative to the PM centre
    double H;       // source plane to window entry plane

    // Landing point of the ray entering the window at (px, py); the weight of the cell there.
    bool counts(double px, double py, double& weight) const {
        const double vx = px - sx, vy = py - sy;
        const double rho = std::sqrt(vx * vx + vy * vy);
        const double C = std::sqrt(rho * rho + H * H);
        const double sinR = (rho / C) / o.n;
        const double tanR = sinR / std::sqrt(1.0 - sinR * sinR);
        double lx = sx, ly = sy;
        if (rho > 0.0) {
            const double scale = (rho + o.T * tanR) / rho;
            lx = sx + vx * scale;
            ly = sy + vy * scale;
        }
        if (!inside(o, lx, ly)) return false;
        const double cosT = H / C;
        // The angular response is that of the angle at the photocathode: the refracted one when the
        // window sits on it, the angle in the gas again behind a gas gap.
        const double sinAtPm = o.gap ? rho / C : sinR;
        weight = H * (o.cell * o.cell) / (C * C * C) *
                 factors(o, o.angular != nullptr && o.angularInRefraction, sinAtPm, cosT);
        return true;
    }

    double landingDistance(double rho) const {
        const double C = std::sqrt(rho * rho + H * H);
        const double sinR = (rho / C) / o.n;
        return rho + o.T * sinR / std::sqrt(1.0 - sinR * sinR);
    }
};

}  // namespace

double RefractionSolidAngle(const SolidAngleOptions& o, double sx, double sy) {
    RefractionWalk w{o, sx, sy, o.L - o.T};
    const double a = o.cell;
    // Start cell: the entry point whose ray lands on the PM centre, found by walking from the centre
    // towards the source one cell at a time until the landing point is no longer beyond the centre.
    double px = 0.0, py = 0.0;
    const double D = std::sqrt(sx * sx + sy * sy);
    if (D > a + 1.0) {
        const double ux = sx / D, uy = sy / D;
        double step = 0.0;
        while (step < D && w.landingDistance(D - step) > D) step += a;
        step = std::min(step, D);
        px = ux * step;
        py = uy * step;
    }
    // The counting cells form a convex patch: every row holds one run of cells. Each row starts at
    // the middle of the previous row's run and looks sideways as far as a patch can be wide.
    const int reach = static_cast<int>(3.0 * o.h / a) + 3;
    double total = 0.0;
    for (int dir = 0; dir < 2; ++dir) {
        int guess = 0;
        for (int m = dir == 0 ? 0 : -1;; m += dir == 0 ? 1 : -1) {
            const double y = py + m * a;
            double wt = 0.0;
            int found = 0;
            bool any = false;
            for (int d = 0; d <= reach && !any; ++d) {
                if (w.counts(px + (guess + d) * a, y, wt)) {
                    found = guess + d;
                    any = true;
                } else if (d > 0 && w.counts(px + (guess - d) * a, y, wt)) {
                    found = guess - d;
                    any = true;
                }
            }
            if (!any) break;
            double rowSum = wt;
            int lo = found, hi = found;
            while (w.counts(px + (lo - 1) * a, y, wt)) {
                rowSum += wt;
                --lo;
            }
            while (w.counts(px + (hi + 1) * a, y, wt)) {
                rowSum += wt;
                ++hi;
            }
            total += rowSum;
            guess = (lo + hi) / 2;
        }
    }
    return total;
}

double PmSolidAngle(const SolidAngleOptions& o, const AreaMap* area, double sx, double sy) {
    return o.refraction ? RefractionSolidAngle(o, sx, sy) : DirectSolidAngle(o, area, sx, sy);
}

int32_t ExpectedPeOfPm(const OpticsInputs& in, const PmArray& pm, const SolidAngleOptions& o, int k,
                       double x0, double y0) {
    const auto& sw = in.switches;
    const bool areaOn = sw.area;
    double omega = PmSolidAngle(o, areaOn ? &pm.AreaMaps[k] : nullptr, x0 - pm.X[k], y0 - pm.Y[k]);
    if (o.refraction && areaOn && sw.knowsArea) omega *= in.state.AreaMean[k];
    double pe =
        static_cast<double>(roundToInt(omega * sw.iNE * ModelDetectionProbability(in) * 0.25 / kPi4Decimals));
    if (sw.gains && sw.knowsGains && pm.Gain[k] != 0.0) pe = static_cast<double>(roundToInt(pe * pm.Gain[k]));
    return static_cast<int32_t>(pe);
}

std::optional<int64_t> ExpectedPhotoelectronsAt(const OpticsInputs& in, PmArray& pm, double x0, double y0) {
    // SiPM arrays take their expectation from the LRF.
    if (in.det.cbxPMsi == 1) return std::nullopt;
    const SolidAngleOptions o = expectedPeOptions(in);
    int64_t total = 0;
    for (int k = 1; k <= kMaxPms; ++k) {
        const bool use = k <= pm.Count && pm.Active[k];
        pm.ExpectedPe[k] = use ? ExpectedPeOfPm(in, pm, o, k, x0, y0) : 0;
        total += pm.ExpectedPe[k];
    }
    return total;
}

}  // namespace zarp
