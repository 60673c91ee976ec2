/*
 * Turns stopping-power tables into the light along the proton and triton tracks of a capture, and
 * draws random tracks from it. Stopping data are read first, then combined for the gas and cut
 * into segments holding photon shares; a prepared run points at those tables together with the
 * straggling widths. Each drawn event takes its directions and ranges from that run and the
 * caller's generator. The centroid and footprint displays are built by drawing many such events,
 * while the deposition profile uses the tables alone.
 */
#include "physics/tracks.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"

namespace zarp {

namespace {

// Added to the azimuth only; the reversal in depth comes from the minus signs of tr.b in
// DrawTracks.
constexpr double kHalfTurn = 3.14159;  // the triton flies opposite

const std::string kStoppingFilesMessage =
    "Data files not found or corrupt: LIB\\CF4-P-1bar.dat, LIB\\CF4-T-1bar.dat, LIB\\3He-P-1bar.dat, "
    "LIB\\3He-T-1bar.dat";

std::optional<LibTable> readStopping(const std::string& programDir, const char* file) {
    return readLibTable(libPath(programDir, file), 0, 2, 0, 1, kMaxTrackLines);
}

// The deviation of a track from its straight line by a lateral shift L over the range R: cosine v
// and sine w of the small tilt.
void tilt(double L, double R, double& v, double& w) {
    // L = 3 and R = 4 give q = 5, v = 0.8 and w = 0.6. Both zero means no shift over no range,
    // which is taken as no tilt instead of dividing 0 by 0.
    const double q = std::sqrt(L * L + R * R);
    if (q == 0.0) {
        v = 1.0;
        w = 0.0;
        return;
    }
    v = R / q;
    w = L / q;
}

}  // namespace

// Returns an empty string on success, otherwise the message to show. Everything is collected in a
// local copy and moved to `out` at the end, so a failed read leaves the caller's previous data
// untouched.
std::string ReadStoppingData(const std::string& programDir, bool includeHe3, StoppingData& out) {
    StoppingData d;
    auto pc = readStopping(programDir, kCf4ProtonFile);
    auto tc = readStopping(programDir, kCf4TritonFile);
    if (!pc || !tc) return kStoppingFilesMessage;
    d.protonCf4 = std::move(*pc);
    d.tritonCf4 = std::move(*tc);
    if (includeHe3) {
        auto ph = readStopping(programDir, kHe3ProtonFile);
        auto th = readStopping(programDir, kHe3TritonFile);
        if (!ph || !th) return kStoppingFilesMessage;
        // The two gases are summed line by line: the grids must be the same.
        // (The program goes on without He-3 stopping, so the message does not say it exits.)
        if (ph->x != d.protonCf4.x)
            return "Files LIB\\CF4-P-1bar.dat and LIB\\3He-P-1bar.dat have different energy step!";
        if (th->x != d.tritonCf4.x)
            return "Files LIB\\CF4-T-1bar.dat and LIB\\3He-T-1bar.dat have different energy step!";
        d.protonHe3 = std::move(*ph);
        d.tritonHe3 = std::move(*th);
        d.he3 = true;
    }
    out = std::move(d);
    return {};
}

// Starts from a copy of the CF4 table to keep its energy grid. The He-3 rows are matched by index,
// not by energy, which relies on the grid comparison in ReadStoppingData.
LibTable GasStopping(const LibTable& cf4, const LibTable* he3, const TrackGas& gas) {
    LibTable s = cf4;
    const double fc = gas.cf4Factor(), fh = gas.he3Factor();
    for (size_t i = 0; i < s.size(); ++i) {
        s.y[i] = cf4.y[i] * fc;
        if (he3) s.y[i] += he3->y[i] * fh;
    }
    return s;
}

std::vector<double> SegmentEnergies(const LibTable& stopping, double e0) {
    std::vector<double> d;
    double e = e0;
    do {
        const double deposit = kSegmentLength * interpolateLib(stopping, e);
        d.push_back(deposit);
        e -= deposit;
    } while (e >= 1.0 && static_cast<int>(d.size()) < kMaxTrackLines);
    return d;
}

DepositionTables BuildDepositionTables(const StoppingData& data, const TrackGas& gas, int32_t iNE) {
    // He-3 counts only when the switch is on and its tables were loaded.
    const bool he3 = gas.he3Stopping && data.he3;
    const LibTable sp = GasStopping(data.protonCf4, he3 ? &data.protonHe3 : nullptr, gas);
    const LibTable st = GasStopping(data.tritonCf4, he3 ? &data.tritonHe3 : nullptr, gas);
    DepositionTables t;
    t.ProtonSegments = SegmentEnergies(sp, kProtonEnergy);
    t.TritonSegments = SegmentEnergies(st, kTritonEnergy);
    // Index of the last segment, not a count: loops over the segments run up to and including it.
    t.ProtonLast = static_cast<int>(t.ProtonSegments.size()) - 1;
    t.TritonLast = static_cast<int>(t.TritonSegments.size()) - 1;
    double total = 0.0;
    for (double v : t.ProtonSegments) total += v;
    for (double v : t.TritonSegments) total += v;
    // A gas that stops nothing deposits nothing: the tracks then emit no light.
    const double scale = total > 0.0 ? roundHalfEven(iNE * 0.5) / total : 0.0;
    for (double& v : t.ProtonSegments) v *= scale;
    for (double& v : t.TritonSegments) v *= scale;
    return t;
}

std::string LoadCaptureTable(const std::string& programDir, CaptureTable& out) {
    auto t = readLibTable(libPath(programDir, kCaptureFile), 2, 3, 0, 2, 100000);
    if (!t) return "Data file not found: Make sure He3neutronCapture.dat is in the LIB directory";
    out.table = std::move(*t);
    return {};
}

// Units 0 scales the width down with CF4 density: 199.2 at a factor of 2 becomes 99.6. Without CF4
// the value is passed through, avoiding a division by zero.
double StragglingInGas(double value, int units, const TrackGas& gas) {
    if (units != 0) return value;
    const double f = gas.cf4Factor();
    return f > 0.0 ? value / f : value;
}

TrackRun PrepareTrackRun(const TrackSettings& t, const TrackGas& gas, const DepositionTables& tables) {
    TrackRun r;
    // Only the address is kept, so the tables must outlive the run.
    r.tables = &tables;
    r.longitudinal = t.cbLongitudinalStruggling;
    r.lateral = t.cbLateralStruggling;
    r.longP = StragglingInGas(t.eLongP.value, t.coStragglingUnits, gas);
    r.longT = StragglingInGas(t.eLongT.value, t.coStragglingUnits, gas);
    r.latP = StragglingInGas(t.eLatP.value, t.coStragglingUnits, gas);
    r.latT = StragglingInGas(t.eLatT.value, t.coStragglingUnits, gas);
    return r;
}

// Needs run.tables to be set; the callers here check that first. Random numbers are taken in a
// fixed order, and a straggling that is switched off draws none, so reordering the draws changes
// the events a given seed produces.
EventTracks DrawTracks(const TrackRun& run, Rng& g, bool isotropicCosine) {
    const DepositionTables& t = *run.tables;
    // 1. Direction of the proton; the triton flies the other way.
    const double phi = 2.0 * kPi7Decimals * g.Uniform();
    // The second form covers 0 to 1 only, so before any tilt the proton has b >= 0 and the triton
    // b <= 0.
    const double c = isotropicCosine ? 2.0 * g.Uniform() - 1.0 : g.Uniform();
    const double s = std::sqrt(std::max(0.0, 1.0 - c * c));

    // 2. Ranges; a straggled range stretches every segment of the mean track alike.
    EventTracks e;
    TrackAxis& p = e.proton;
    TrackAxis& tr = e.triton;
    const double meanP = kSegmentLength * t.ProtonLast, meanT = kSegmentLength * t.TritonLast;
    if (run.longitudinal) {
        p.range = g.Gaussian(run.longP, meanP);
        tr.range = g.Gaussian(run.longT, meanT);
        // k is proportional to the drawn range: a range 10 % above the mean gives a k 10 % larger.
        // A single-segment track has Last = 0 and would divide by zero, hence the fallback.
        p.k = t.ProtonLast > 0 ? p.range / t.ProtonLast * 0.1 : 1.0;
        tr.k = t.TritonLast > 0 ? tr.range / t.TritonLast * 0.1 : 1.0;
    } else {
        p.range = meanP;
        tr.range = meanT;
    }

    // 3. Direction factors: in the plane (a), in depth (b) and the azimuths.
    const double cphi = std::cos(phi), sphi = std::sin(phi);
    const double ct = std::cos(phi + kHalfTurn), st = std::sin(phi + kHalfTurn);
    if (!run.lateral) {
        p.a = s;
        p.cosA = cphi;
        p.sinA = sphi;
        p.b = c;
        tr.a = s;
        tr.cosA = ct;
        tr.sinA = st;
        tr.b = -c;
        return e;
    }
    // Lateral straggling tilts each track: once in the plane of the polar angle, once in azimuth.
    double vp, wp, vt, wt;
    double lp = g.Gaussian(run.latP, 0.0);
    double lt = g.Gaussian(run.latT, 0.0);
    tilt(lp, p.range, vp, wp);
    tilt(lt, tr.range, vt, wt);
    // With polar angle T and tilt d these are sin(T - d) for a and, below, cos(T - d) for b,
    // negated for the triton. So a and b still form a unit vector and the tilt does not lengthen
    // the track.
    p.a = s * vp - c * wp;
    tr.a = s * vt - c * wt;
    p.b = vp * c + s * wp;
    tr.b = -c * vt - s * wt;
    // Fresh draws, independent of the polar tilt; the variables are merely reused. The result is
    // added to the azimuth by the angle-sum formulas.
    lp = g.Gaussian(run.latP, 0.0);
    lt = g.Gaussian(run.latT, 0.0);
    tilt(lp, p.range, vp, wp);
    tilt(lt, tr.range, vt, wt);
    p.cosA = cphi * vp - sphi * wp;
    p.sinA = sphi * vp + cphi * wp;
    tr.cosA = ct * vt - st * wt;
    tr.sinA = st * vt + ct * wt;
    return e;
}

DepositionPlot DepositionProfile(const DepositionTables& t, double cf4Bar) {
    DepositionPlot d;
    if (!t.ready()) return d;
    double top = 0.0;
    for (double v : t.ProtonSegments) top = std::max(top, v);
    for (double v : t.TritonSegments) top = std::max(top, v);
    const double norm = top > 0.0 ? 1.0 / top : 0.0;
    // The triton is written from its far end inwards on negative x, so x rises through the whole
    // curve. Zero appears twice, once for the first segment of each track.
    for (int i = t.TritonLast; i >= 0; --i) {
        d.x.push_back(-kSegmentLength * i);
        d.y.push_back(t.TritonSegments[i] * norm);
    }
    for (int i = 0; i <= t.ProtonLast; ++i) {
        d.x.push_back(kSegmentLength * i);
        d.y.push_back(t.ProtonSegments[i] * norm);
    }
    // Shorter tracks at higher pressure get the finer axis steps.
    const double step = cf4Bar >= 3.0 ? 150.0 : 300.0;
    // The axis ends one step past the whole steps in the mean proton range: 1234 with step 300
    // gives 1500, and an exact 600 gives 900.
    d.xmax = step * static_cast<double>(truncToInt(kSegmentLength * t.ProtonLast / step)) + step;
    return d;
}

namespace {

// The X centroid of the light of one event's tracks.
double centroidX(const DepositionTables& t, const EventTracks& e) {
    double sum = 0.0, wx = 0.0;
    const auto add = [&](const std::vector<double>& seg, int last, const TrackAxis& ax) {
        for (int i = 0; i <= last; ++i) {
            // Each segment acts at its midpoint, projected on X and weighted by its light. The
            // triton's opposite cosA makes it pull against the proton.
            wx += (i + 0.5) * ax.k * kSegmentLength * ax.a * ax.cosA * seg[i];
            sum += seg[i];
        }
    };
    add(t.ProtonSegments, t.ProtonLast, e.proton);
    add(t.TritonSegments, t.TritonLast, e.triton);
    return sum > 0.0 ? wx / sum : 0.0;
}

}  // namespace

CentroidPlot CentroidDistribution(const TrackRun& run, int32_t events, Rng& g) {
    constexpr int kHalf = 200;
    CentroidPlot p;
    if (!run.tables || !run.tables->ready()) return p;
    std::vector<double> h(2 * kHalf + 1, 0.0);
    for (int32_t n = 0; n < events; ++n) {
        // The half-range cosine suffices here: X depends on the sine, which is equal for c and -c,
        // and the lateral tilt is symmetric.
        const EventTracks e = DrawTracks(run, g, false);
        const int64_t b = roundToInt(centroidX(*run.tables, e) / kSegmentLength);
        // Bin kHalf is the capture point: a centroid of 2.6 segment lengths rounds to 3 and lands
        // in h[203]. Events beyond 200 bins on either side are dropped.
        if (b >= -kHalf && b <= kHalf) h[b + kHalf] += 1.0;
    }
    int lo = 2 * kHalf + 1, hi = -1;
    double top = 0.0;
    for (int i = 0; i <= 2 * kHalf; ++i)
        if (h[i] > 0.0) {
            lo = std::min(lo, i);
            hi = std::max(hi, i);
            top = std::max(top, h[i]);
        }
    // No bin was filled, either because there were no events or all fell outside; returning here
    // also keeps `top` from being a zero divisor below.
    if (hi < 0) return p;
    lo = std::max(0, lo - 5);
    hi = std::min(2 * kHalf, hi + 5);
    for (int i = lo; i <= hi; ++i) {
        p.x.push_back((i - kHalf) * kSegmentLength);
        p.y.push_back(h[i] / top);
    }
    return p;
}

Footprint TrackFootprint(const TrackRun& run, int32_t events, int32_t contrast, Rng& g) {
    Footprint fp;
    if (!run.tables || !run.tables->ready()) return fp;
    const DepositionTables& t = *run.tables;
    // The mean proton track and three standard deviations of its straggling fit in the half-height.
    const double reach = kSegmentLength * t.ProtonLast + 3.0 * (run.longitudinal ? run.longP : 0.0) + 10.0;
    // Micrometres per pixel, never finer than 1, with five pixels left free at the edge.
    const double cell = std::max(1.0, reach / (fp.height / 2 - 5));
    std::vector<int32_t> count(static_cast<size_t>(fp.width) * fp.height, 0);
    const auto mark = [&](const TrackAxis& ax, int last) {
        for (int i = 0; i <= last; ++i) {
            const double along = (i + 0.5) * ax.k * kSegmentLength * ax.a;
            const int64_t px = roundToInt(along * ax.cosA / cell) + fp.width / 2;
            const int64_t py = roundToInt(along * ax.sinA / cell) + fp.height / 2;
            // Counts visits, one per segment, regardless of the light it carries. Points outside
            // the picture are skipped.
            if (px >= 0 && px < fp.width && py >= 0 && py < fp.height) ++count[py * fp.width + px];
        }
    };
    double sumP = 0.0, sumT = 0.0;
    for (int32_t n = 0; n < events; ++n) {
        const EventTracks e = DrawTracks(run, g);
        mark(e.proton, t.ProtonLast);
        mark(e.triton, t.TritonLast);
        sumP += e.proton.range;
        sumT += e.triton.range;
    }
    if (events > 0) {
        fp.protonLength = sumP / events;
        fp.tritonLength = sumT / events;
    }
    const int32_t top = *std::max_element(count.begin(), count.end());
    // Grey falls with the visits; the contrast lifts the rarely visited cells towards black.
    const double gain = 1.0 + std::clamp(contrast, 0, 90) / 10.0;
    fp.grey.resize(count.size());
    for (size_t i = 0; i < count.size(); ++i) {
        const double v = top > 0 ? std::min(1.0, gain * count[i] / top) : 0.0;
        fp.grey[i] = static_cast<uint8_t>(roundToInt(255.0 * (1.0 - v)));
    }
    return fp;
}

}  // namespace zarp
