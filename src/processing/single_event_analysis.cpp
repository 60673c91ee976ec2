/*
 * Examines one event with ML and both LS variants, then turns the result into plot and map data.
 * AnalyzeSingleEvent conditions the event, notes how each filter would judge it and stores the
 * conditioned signals, CoG and fitted positions. signalsPlot and singleEventMap take that stored
 * result, so they must be called with the setup that produced it, and they give nothing for a
 * method that did not succeed. The map is computed pixel by pixel in pixelValue, optionally on
 * several threads.
 */
#include "processing/single_event_analysis.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

#include "core/numeric.h"

namespace zarp {

namespace {

// Off wins over the test result. The caller evaluates the test even when the filter is off, and
// the outcome is then ignored.
FilterVerdict verdict(bool on, bool pass) {
    return !on ? FilterVerdict::Off : pass ? FilterVerdict::Pass : FilterVerdict::Fail;
}

// The verdicts that follow a method's position and energy.
void judgeMethod(const ProcessPrepared& p, const double* signal, int method, SingleMethodResult& m) {
    const EventFilters& f = p.s.filters;
    m.spatial = verdict(f.second.active, f.passesSecond(m.x, m.y));
    const EnergyChiSquare ec = energyAndChiSquare(p, signal, m.x, m.y, method, m.energyFactor);
    m.hasChi2 = ec.ok;
    m.chi2 = ec.chi2;
    m.energy = verdict(f.energyOn, f.passesEnergy(m.energyFactor));
    // Without a chi-square, because the position lies beyond the LRF, the verdict is Off rather
    // than Fail.
    m.chiSquare = verdict(f.chiSquareOn && m.hasChi2, f.passesChiSquare(m.chi2));
}

}  // namespace

SingleEventResult AnalyzeSingleEvent(const ProcessSetup& setup, const EventRecord& ev) {
    SingleEventResult r;
    r.event = ev;
    r.lrfReady = setup.lrfReady;
    const ProcessPrepared p(setup);
    const ConditioningSetup& c = setup.conditioning;

    // The cut-offs and the sum window judge the event without stopping the analysis: the CoG comes
    // from the same conditioning with both open (a signal <= 0 of an ignored event taken as 0), which
    // for an event that passes them is the conditioning of data processing.
    bool cutOffsOn = false;
    for (int i = 1; i <= c.count; ++i) {
        // An infinite cut-off means the PM has none, so it does not switch the verdict on.
        if (c.role[i] != PmRole::Active || !(c.cutOff[i] < std::numeric_limits<double>::infinity())) continue;
        cutOffsOn = true;
        double s = ev.Signal[static_cast<size_t>(i)];
        // The negated comparison also turns a NaN into 0. The cut-off itself still passes: with a
        // limit of 100, a signal of 100 is accepted and 100.5 is listed as failed.
        if (!(s > 0.0)) s = 0.0;
        if (s > c.cutOff[i]) r.failedPms.push_back(i);
    }
    r.cutOffs = verdict(cutOffsOn, r.failedPms.empty());
    // The limits are opened on a copy, because the real ones in c are still needed for the
    // sum-window verdict below.
    ConditioningSetup open = c;
    for (int i = 1; i <= open.count; ++i) open.cutOff[i] = std::numeric_limits<double>::infinity();
    open.sumWindow = false;
    if (open.zeroBehavior == 1) {
        for (int i = 1; i <= c.count; ++i)
            if (!(ev.Signal[static_cast<size_t>(i)] > 0.0)) r.zeroRejected = true;
        open.zeroBehavior = 0;
    }
    const CogStep cog = conditionedCog(setup, open, ev);
    r.sum = cog.c.sum;
    // Both ends of the window are inclusive, and a NaN sum fails through the second comparison.
    r.sumWindow = verdict(c.sumWindow, !(r.sum > c.maxSum) && r.sum >= c.minSum);
    // Copied before the return below, so the conditioned signals are available even for an event
    // without a CoG.
    std::copy(std::begin(cog.signal), std::end(cog.signal), r.signal.begin());
    r.hasCog = cog.c.w != 0.0;
    if (!r.hasCog) return r;
    r.cogX = cog.x;
    r.cogY = cog.y;
    r.firstFilter = verdict(setup.filters.first.active, setup.filters.passesFirst(r.cogX, r.cogY));
    const double* signal = cog.signal;
    if (setup.lrfReady) {
        const EnergyChiSquare ec = energyAndChiSquare(p, signal, r.cogX, r.cogY, kCenterOfGravity, 0.0);
        r.cogHasChi2 = ec.ok;
        r.cogEnergy = ec.energy;
        r.cogChi2 = ec.chi2;
    }
    // ML and LS both compare signals with the LRF, so without one their entries stay as
    // constructed.
    if (!setup.lrfReady) return r;

    // ML: one coarse grid and the fine one.
    {
        SingleMethodResult& m = r.methods[kSingleMl];
        MlPoint pt;
        pt.x = r.cogX;
        pt.y = r.cogY;
        m.status = MlSingleEventAnalysis(mlEventOf(p, signal), setup.searchZoneUm, setup.reconstructEnergy,
                                         setup.iNE, pt);
        // The position is copied only on success; signalsPlot and singleEventMap check the same
        // status before they use it.
        if (m.succeeded()) {
            m.x = pt.x;
            m.y = pt.y;
            m.energyFactor = pt.energyFactor;
            judgeMethod(p, signal, kMaximumLikelihood, m);
        }
    }
    // LS from the CoG with each energy formula.
    const LsEvent ls = lsEventOf(p, signal);
    for (const int method : {kSingleLsMl, kSingleLsFit}) {
        SingleMethodResult& m = r.methods[static_cast<size_t>(method)];
        // Both runs start from the CoG and share the user's options except fitEnergy, which is
        // forced so that each formula is tried whatever the setting.
        LsOptions o = setup.ls;
        o.fitEnergy = method == kSingleLsFit;
        const LsFit f = ReconstructLsLoaded(ls, o, r.cogX, r.cogY);
        m.status = f.status;
        if (m.succeeded()) {
            m.x = f.x;
            m.y = f.y;
            m.energyFactor = f.energyFactor;
            judgeMethod(p, signal, kLeastSquares, m);
        }
    }
    return r;
}

std::optional<SignalsPlot> signalsPlot(const ProcessSetup& setup, const SingleEventResult& r, int method,
                                       std::optional<double> loadedEnergy) {
    if (method < 0 || method >= kSingleMethods || !r.methods[static_cast<size_t>(method)].succeeded())
        return std::nullopt;
    const SingleMethodResult& m = r.methods[static_cast<size_t>(method)];
    const ProcessPrepared p(setup);
    SignalsPlot out;
    const int last = setup.lrf.ResponseMaxIndex;
    double xMax = 0.0, yMax = 0.0;
    for (int j = 0; j < p.activeCount; ++j) {
        const int i = p.active[j];
        const double dx = setup.pm.X[i] - m.x, dy = setup.pm.Y[i] - m.y;
        const double b = roundHalfEven(std::sqrt(dx * dx + dy * dy) / kResponseBinUm);
        // A PM beyond the end of the LRF has no expected signal and is left out. The test is made
        // on the double, before the cast, so a huge distance never reaches the integer conversion.
        // Halves round to even: 2.5 bins gives 2, 3.5 gives 4.
        if (!(b <= last)) continue;
        // The expected signal is for an energy factor of 1, which is why the method's line through
        // the points has the energy factor as its slope.
        const double X = p.table[i][static_cast<int>(b)] * p.gain[i];
        const double Y = r.signal[static_cast<size_t>(i)];
        out.expected.push_back(X);
        out.measured.push_back(Y);
        xMax = std::max(xMax, X);
        yMax = std::max(yMax, Y);
    }
    out.xMax = 1.05 * xMax;
    out.yMax = 1.05 * yMax;
    constexpr int kLinePoints = 401;
    for (int k = 0; k < kLinePoints; ++k) {
        // The 401 points span the whole axis, since 400 * 0.0025 = 1. With a largest expected
        // signal of 200, xMax is 210, the step 0.525 and the last point 210.
        const double X = out.xMax * 0.0025 * k;
        out.lineX.push_back(X);
        out.methodLine.push_back(X * m.energyFactor);
        if (loadedEnergy) out.loadedLine.push_back(X * *loadedEnergy);
    }
    return out;
}

// ---- the map -------------------------------------------------------------------------------------

namespace {

// What each pixel reads: the active PMs side by side with their tables and measured values.
struct MapInputs {
    int count = 0;
    double X[kMaxPms] = {}, Y[kMaxPms] = {};
    // L and S are borrowed from the ProcessPrepared of the caller, which must outlive the map
    // computation. All arrays here are indexed by position in the active list, not by PM number.
    const double* L[kMaxPms] = {};
    const double* S[kMaxPms] = {};
    double G[kMaxPms] = {};  // measured: s with a PM's own LRF, s / g with the common one
    double sumG = 0.0;
    int last = 0;
    double dof = 1.0;
    bool fit = false;
    double E0 = 1.0;
    SingleMapKind kind = SingleMapKind::Probability;
    const LsEvent* ls = nullptr;
    const LsOptions* options = nullptr;
};

// NaN compares unequal even to itself, so unpainted pixels must be found with std::isnan.
constexpr double kUnpainted = std::numeric_limits<double>::quiet_NaN();

// Finds the best energy for a source at this point first, then scores the signals with it. One PM
// out of LRF reach is enough to leave the pixel unpainted, so that painted pixels all compare the
// same set of PMs.
double pixelValue(const MapInputs& in, double x, double y) {
    double d[kMaxPms];
    for (int k = 0; k < in.count; ++k) {
        const double dx = in.X[k] - x, dy = in.Y[k] - y;
        d[k] = std::sqrt(dx * dx + dy * dy) / kResponseBinUm;
    }
    double E;
    if (in.fit) {
        E = LsFitEnergyAt(*in.ls, *in.options, x, y, in.E0);
    } else {
        double sumL = 0.0;
        for (int k = 0; k < in.count; ++k) {
            const int b = binIndex(d[k]);
            if (b > in.last) return kUnpainted;
            sumL += in.L[k][b];
        }
        // This ratio maximises the Poisson likelihood at a fixed position. Measured values 30 and
        // 10 against LRF values 15 and 5 give E = 40 / 20 = 2.
        E = in.sumG / sumL;
    }
    // Written as a negation so that NaN is refused along with zero and negative energies, before
    // the square root or logarithm.
    if (!(E >= 1e-10)) return kUnpainted;
    double v = 0.0;
    if (in.kind == SingleMapKind::ChiSquare) {
        const double sqrtE = std::sqrt(E);
        for (int k = 0; k < in.count; ++k) {
            const double b = roundHalfEven(d[k]);
            if (!(b <= in.last)) return kUnpainted;
            const int bi = static_cast<int>(b);
            const double sigma = in.S[k][bi];
            if (sigma == 0.0) return kUnpainted;
            const double diff = E * in.L[k][bi] - in.G[k];
            // Sigma is scaled by the root of the energy. For E = 4, LRF 10, measured 46 and sigma
            // 1.5, the difference is -6, the denominator 3 and the term 4.
            const double den = sqrtE * sigma;
            v += diff * diff / (den * den);
        }
        v = std::log(v / in.dof);
    } else {
        for (int k = 0; k < in.count; ++k) {
            const double b = roundHalfEven(d[k]);
            if (!(b <= in.last)) return kUnpainted;
            const double A = E * in.L[k][static_cast<int>(b)];
            // The Poisson term that depends on the measured value alone is omitted; it is equal
            // for all pixels and does not move the maximum.
            v += in.G[k] * std::log(A) - A;
        }
    }
    // Catches infinities and NaN, such as those from the logarithm of a zero LRF value; an exact 0
    // is treated as unpainted too.
    if (!std::isfinite(v) || v == 0.0) return kUnpainted;
    return v;
}

}  // namespace

// Expects a painted value, as NaN would pass through the clamp into the integer cast. With min 2
// and max 6, v = 3 gives 63.75 and so level 64. A flat map has no span to divide by and gets level
// 0.
int SingleEventMap::level(double v) const {
    if (!(max > min)) return 0;
    const double F = roundHalfEven(255.0 * (v - min) / (max - min));
    return static_cast<int>(std::clamp(F, 0.0, 255.0));
}

// Packs 0xRRGGBB along a ramp from blue through cyan (64), green (128) and yellow (192) to red.
// Level 100 gives blue 255 - 4 * 36 = 111, hence 0x00FF6F.
uint32_t singleMapColour(int level) {
    const uint32_t F = static_cast<uint32_t>(std::clamp(level, 0, kSingleMapLevels - 1));
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; };
    if (F < 64) return rgb(0, 4 * F, 255);
    if (F < 128) return rgb(0, 255, 255 - 4 * (F - 64));
    if (F < 192) return rgb(4 * (F - 128), 255, 0);
    return rgb(255, 255 - 4 * (F - 192), 0);
}

std::optional<SingleEventMap> singleEventMap(const ProcessSetup& setup, const SingleEventResult& r,
                                             int method, SingleMapKind kind, const ViewTransform& view,
                                             int threads) {
    if (method < 0 || method >= kSingleMethods || !r.methods[static_cast<size_t>(method)].succeeded())
        return std::nullopt;
    const ProcessPrepared p(setup);
    const double* signal = r.signal.data();
    const LsEvent ls = lsEventOf(p, signal);
    LsOptions options = setup.ls;
    options.fitEnergy = true;

    MapInputs in;
    in.count = p.activeCount;
    for (int j = 0; j < p.activeCount; ++j) {
        const int i = p.active[j];
        in.X[j] = setup.pm.X[i];
        in.Y[j] = setup.pm.Y[i];
        in.L[j] = p.table[i];
        in.S[j] = p.sigma[i];
        // Dividing by the gain puts signals on the scale of the common LRF: a signal of 30 with
        // gain 1.5 becomes 20. A PM's own LRF is compared with the signal as it is.
        in.G[j] = p.own[i] ? signal[i] : signal[i] / p.gain[i];
        in.sumG += in.G[j];
    }
    in.last = setup.lrf.ResponseMaxIndex;
    in.dof = p.dof;
    in.fit = method == kSingleLsFit;
    in.E0 = r.methods[static_cast<size_t>(method)].energyFactor;
    in.kind = kind;
    in.ls = &ls;
    in.options = &options;

    SingleEventMap map;
    map.width = std::max(view.width, 0);
    map.height = std::max(view.height, 0);
    map.kind = kind;
    map.method = method;
    map.value.assign(static_cast<size_t>(map.width) * map.height, kUnpainted);

    // Each call writes only its own rows and reads shared inputs that no longer change, so the
    // bands need no locking.
    auto rows = [&](int from, int to) {
        for (int py = from; py < to; ++py) {
            double* row = map.value.data() + static_cast<size_t>(py) * map.width;
            for (int px = 0; px < map.width; ++px) {
                const ViewPoint pt = view.fromPicture(px, py);
                row[px] = pixelValue(in, pt.x, pt.y);
            }
        }
    };
    // The inner max keeps the clamp's upper bound at 1 or more for an empty picture.
    const int workers = std::clamp(threads, 1, std::max(map.height, 1));
    if (workers == 1) {
        rows(0, map.height);
    } else {
        // Contiguous bands of rows; a fatal stop met by a worker is raised on the calling thread.
        std::vector<std::thread> pool;
        std::vector<std::exception_ptr> failure(static_cast<size_t>(workers));
        for (int t = 0; t < workers; ++t) {
            // The 64-bit product avoids overflow, and adjacent bands share their boundary: 10 rows
            // on 3 workers give 0-3, 3-6 and 6-10, each end exclusive.
            const int from = static_cast<int>(static_cast<int64_t>(map.height) * t / workers);
            const int to = static_cast<int>(static_cast<int64_t>(map.height) * (t + 1) / workers);
            pool.emplace_back([&, t, from, to] {
                try {
                    rows(from, to);
                } catch (...) {
                    // An exception leaving a thread function would terminate the program, so each
                    // worker parks its own in a separate slot.
                    failure[static_cast<size_t>(t)] = std::current_exception();
                }
            });
        }
        // All threads are joined before anything is rethrown, because they refer to locals here
        // and destroying a joinable thread terminates the program.
        for (auto& th : pool) th.join();
        for (auto& f : failure)
            if (f) std::rethrow_exception(f);
    }
    // The range is taken after the join, over painted pixels only, and sets the scale that level()
    // uses.
    for (const double v : map.value) {
        if (std::isnan(v)) continue;
        map.painted = true;
        map.min = std::min(map.min, v);
        map.max = std::max(map.max, v);
    }
    return map;
}

}  // namespace zarp
