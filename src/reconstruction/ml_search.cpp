#include "reconstruction/ml_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/cpu_features.h"
#include "core/text_format.h"
#include "reconstruction/ml_search_kernels.h"

namespace zarp {

void zeroResponse(Host* host) {
    host->fatal("Detected 0 response! Exiting ZARP - please report the bug!");
}

namespace {

// Expected signals of all active PMs at one node into A (the per-node form of the one LRF lookup of
// the program, energy factor 1; `node` holds the event's active PMs); false when a PM lies beyond the
// usable span: bin trunc(d / 100) > maxIndex - 2, that is d >= 100 (maxIndex - 1), tested on the
// squared distance. Returns the sum of A in sumA.
template <bool Mode2D, bool RangeCheck, int FixedCount>
inline bool expectedAtNode(const MlEvent& ev, const NodePms& node, double d2Limit, double x, double y,
                           double* A, double& sumA) {
    const int count = FixedCount > 0 ? FixedCount : ev.count;
    if constexpr (RangeCheck) {
        for (int k = 0; k < count; ++k) {
            const double dx = ev.X[k] - x, dy = ev.Y[k] - y;
            if (dx * dx + dy * dy >= d2Limit) [[unlikely]]
                return false;
        }
    }
    if constexpr (Mode2D)
        ExpectedSignals2D(node, x, y, 1.0, A);
    else
        ExpectedSignals1D(node, x, y, 1.0, A);
    double sum = 0.0;
    bool zero = false;
    for (int k = 0; k < count; ++k) {
        zero |= A[k] == 0.0;
        sum += A[k];
    }
    if (zero) [[unlikely]]
        zeroResponse(ev.lookup.host);
    sumA = sum;
    return true;
}

// Nodes evaluated together: their expected signals first, then their log-likelihoods. Every node's
// arithmetic is the same as one by one; the batch only lets the processor overlap the square roots,
// divisions and logarithms of independent nodes.
constexpr int kNodeBatch = 16;

// Whether some node of the grid may lie too far from a PM. The distance from a PM is largest at a
// corner of the grid; the margin covers the rounding of the node coordinates and squares, so that a
// grid that passes needs no test at its nodes.
bool gridMayLeaveSpan(const MlEvent& ev, int n, double step, double x0, double y0, double d2Limit) {
    const double xs[2] = {x0 + (-n) * step, x0 + n * step}, ys[2] = {y0 + (-n) * step, y0 + n * step};
    const double safe = d2Limit * (1.0 - 1e-9);
    for (int k = 0; k < ev.count; ++k)
        for (double x : xs)
            for (double y : ys) {
                const double dx = ev.X[k] - x, dy = ev.Y[k] - y;
                if (!(dx * dx + dy * dy < safe)) return true;
            }
    return false;
}

}  // namespace

// FixedCount > 0: the number of active PMs known when compiling (small arrays), so that the loops over
// the PMs unroll.
// The best node is the result when it lies strictly inside the zone; on its border the maximum may be
// outside and the caller searches again around it.
int finishSearch(int n, double step, double x0, double y0, double bestX, double bestY, double bestE,
                 int32_t iNE, MlPoint& p) {
    const double half = n * step;
    if (half > std::fabs(x0 - bestX) && half > std::fabs(y0 - bestY)) {
        p.x = bestX;
        p.y = bestY;
        p.energyFactor = bestE;
        p.energy = roundToInt(iNE * bestE);
        return kMlFound;
    }
    return kMlOnBorder;
}

namespace {

template <bool Mode2D, bool RangeCheck, int FixedCount = 0>
int gridSearch(const MlEvent& ev, int n, double step, bool reconstructEnergy, int32_t iNE, MlPoint& p) {
    const double x0 = p.x, y0 = p.y;
    double best = -1e50, bestX = x0, bestY = y0, bestE = 1.0;
    double A[kNodeBatch][kMaxPms];
    double LG[kNodeBatch][kMaxPms];
    double E[kNodeBatch];
    const int count = FixedCount > 0 ? FixedCount : ev.count;
    const NodePms node = PrepareNodePms(ev.lookup, ev.pm, count);
    // Distances at or beyond 100 (maxIndex - 1) um are too far; with maxIndex < 1 every one is.
    const double dLimit = (ev.lookup.maxIndex - 1) * kResponseBinUm;
    const double d2Limit = ev.lookup.maxIndex >= 1 ? dLimit * dLimit : -1.0;
    for (int iy = -n; iy <= n; ++iy) {
        const double y = y0 + iy * step;
        for (int ix0 = -n; ix0 <= n; ix0 += kNodeBatch) {
            const int m = std::min(kNodeBatch, n - ix0 + 1);
            for (int j = 0; j < m; ++j) {
                double sumA;
                if (!expectedAtNode<Mode2D, RangeCheck, FixedCount>(ev, node, d2Limit, x0 + (ix0 + j) * step,
                                                                    y, A[j], sumA))
                    return kMlLrfTooShort;
                double e = 1.0;
                if (reconstructEnergy) {
                    e = ev.signalSum / sumA;
                    if (e < 1e-10) e = 1e-10;
                }
                E[j] = e;
            }
            // The logarithms of the whole batch first: independent calls the processor overlaps.
            for (int j = 0; j < m; ++j) {
                const double e = E[j];
                double* a = A[j];
                double* lg = LG[j];
                for (int k = 0; k < count; ++k) {
                    a[k] *= e;  // E A
                    lg[k] = ev.signal[k] != 0.0 ? std::log(a[k]) : 0.0;
                }
            }
            for (int j = 0; j < m; ++j) {
                // Poisson log-likelihood without the constant ln(s!) term; a PM without signal adds
                // -E A only (its 0 x ln(E A) is exactly 0), which spares the logarithm.
                const double* ea = A[j];
                const double* lg = LG[j];
                double l = 0.0;
                for (int k = 0; k < count; ++k) {
                    const double s = ev.signal[k];
                    if (s != 0.0)
                        l += s * lg[k] - ea[k];
                    else
                        l -= ea[k];
                }
                if (l >= best) {
                    best = l;
                    bestX = x0 + (ix0 + j) * step;
                    bestY = y;
                    bestE = E[j];
                }
            }
        }
    }
    return finishSearch(n, step, x0, y0, bestX, bestY, bestE, iNE, p);
}

int growNodes(int n) {
    return std::max(n + 1, static_cast<int>(roundToInt(1.25 * n)));
}

}  // namespace

MlEvent PrepareMlEvent(const LrfLookup& lookup, const PmArray& pm, const double* signal) {
    MlEvent ev;
    ev.lookup = lookup;
    ev.mode2D = lookup.mode2D && lookup.table2D != nullptr;
    double sum = 0.0;
    for (int i = 1; i <= pm.Count && i <= kMaxPms; ++i) {
        if (!pm.Active[i]) continue;
        const int k = ev.count++;
        ev.pm[k] = i;
        ev.X[k] = lookup.X[i];
        ev.Y[k] = lookup.Y[i];
        ev.signal[k] = signal[i];
        sum += signal[i];
    }
    ev.signalSum = sum;
    // The largest value each PM's term can take (at mu = s) and the size of those terms.
    double peak = 0.0, weight = 0.0;
    ev.boundUsable = true;
    for (int k = 0; k < ev.count; ++k) {
        const double sk = ev.signal[k];
        if (sk == 0.0) continue;
        // Negative, non-finite or extreme signals (possible in conditioned data) would let the bound's
        // own arithmetic overflow: such events are searched without it.
        if (!(sk >= 1e-100 && sk <= 1e100)) ev.boundUsable = false;
        ev.invSignal[k] = 1.0 / sk;
        const double ls = std::log(sk);
        peak += sk * ls - sk;
        weight += sk * std::fabs(ls) + std::fabs(sk);
    }
    ev.peakSum = peak;
    ev.peakWeight = weight;
    return ev;
}

int MlFineSearch(const MlEvent& ev, bool reconstructEnergy, int32_t iNE, MlPoint& p) {
    const int code = MlGridSearch(ev, 15, 50.0, reconstructEnergy, iNE, p);
    if (code == kMlFound) return code;
    return MlGridSearch(ev, 20, 50.0, reconstructEnergy, iNE, p);
}

int MlGridSearch(const MlEvent& ev, int n, double step, bool reconstructEnergy, int32_t iNE, MlPoint& p) {
    const double dLimit = (ev.lookup.maxIndex - 1) * kResponseBinUm;
    const double d2Limit = ev.lookup.maxIndex >= 1 ? dLimit * dLimit : -1.0;
    if (gridMayLeaveSpan(ev, n, step, p.x, p.y, d2Limit))
        return ev.mode2D ? gridSearch<true, true>(ev, n, step, reconstructEnergy, iNE, p)
                         : gridSearch<false, true>(ev, n, step, reconstructEnergy, iNE, p);
    if (ev.mode2D) return gridSearch<true, false>(ev, n, step, reconstructEnergy, iNE, p);
#if defined(__x86_64__)
    if (simdLevel() >= SimdLevel::Avx2 && n >= 0 && 2 * n + 1 <= kRowNodes)
        return gridSearch1DAvx2(ev, n, step, reconstructEnergy, iNE, p);
#endif
    if (ev.count == 4) return gridSearch<false, false, 4>(ev, n, step, reconstructEnergy, iNE, p);
    return gridSearch<false, false>(ev, n, step, reconstructEnergy, iNE, p);
}

int ReconstructMlLoaded(const MlEvent& ev, int32_t searchZoneUm, bool reconstructEnergy, int32_t iNE,
                        MlPoint& p) {
    if (ev.contractingGrid) return MlContractingSearch(ev, searchZoneUm, reconstructEnergy, iNE, p);
    int n = MlZoneNodes(searchZoneUm);
    for (;;) {
        const int code = MlGridSearch(ev, n, 1000.0, reconstructEnergy, iNE, p);
        if (code == kMlFound) break;
        if (code == kMlLrfTooShort) return kMlLrfTooShort;
        n = growNodes(n);
    }
    return MlGridSearch(ev, 20, 50.0, reconstructEnergy, iNE, p);
}

int MlSingleEventAnalysis(const MlEvent& ev, int32_t searchZoneUm, bool reconstructEnergy, int32_t iNE,
                          MlPoint& p) {
    if (ev.contractingGrid) return MlContractingSearch(ev, searchZoneUm, reconstructEnergy, iNE, p);
    const int code = MlGridSearch(ev, MlZoneNodes(searchZoneUm), 1000.0, reconstructEnergy, iNE, p);
    if (code != kMlFound) return code;
    return MlGridSearch(ev, 20, 50.0, reconstructEnergy, iNE, p);
}

std::string MlRejectLogLine(int code, int64_t eventNumber) {
    if (code != kMlLrfTooShort) return {};
    return ">Too short response: ignoring event #" + std::to_string(eventNumber);
}

double MlReducedChiSquare(const ResponseStore& r, const PmArray& pm, const double* signal, const double* gain,
                          double x, double y, double energyFactor) {
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    double chi2 = 0.0;
    int active = 0;
    for (int k = 1; k <= pm.Count && k <= kMaxPms; ++k) {
        if (!pm.Active[k]) continue;
        ++active;
        const bool own = r.UseIndividual && k < static_cast<int>(r.IndividualResponses.size()) &&
                         k < static_cast<int>(r.IndividualSigmas.size());
        const TResponse& L = own ? r.IndividualResponses[k] : r.CommonResponse;
        const TResponse& sigma = own ? r.IndividualSigmas[k] : r.ResponseSigma;
        const double dx = pm.X[k] - x, dy = pm.Y[k] - y;
        const double bin = roundHalfEven(std::sqrt(dx * dx + dy * dy) / kResponseBinUm);
        const int b = bin < last ? static_cast<int>(bin) : last;
        const double g = own || !gain ? 1.0 : gain[k];
        const double diff = energyFactor * L[b] - signal[k] / g;
        const double den = std::sqrt(energyFactor) * sigma[b];
        chi2 += diff * diff / (den * den);
    }
    return chi2 / std::max(active - 4, 1);
}

MlSimulatedOutcome ReconstructMlSimulated(const RecInputs& s, const MlSimulatedInput& in) {
    MlSimulatedOutcome out;
    RecResult& r = out.result;
    r.method = kMaximumLikelihood;
    const GenerationInputs& gen = s.generation;
    const bool energyOn = s.reconstructEnergy;
    const int32_t iNE = s.iNE();
    const bool guarded = s.threads >= 2;

    MlPoint p;
    p.x = s.alg.cbStartFromCoG ? in.cogX : in.sourceX;
    p.y = s.alg.cbStartFromCoG ? in.cogY : in.sourceY;
    const MlPoint start = p;

    double signal[kMaxPms + 1];
    const PmSignals& sg = *in.signals;
    for (int i = 0; i <= kMaxPms; ++i) signal[i] = static_cast<double>(sg.Hits[i]);
    MlEvent ev = PrepareMlEvent(PrepareLookup(s.lookupSource(), reconstructionFactors(gen.optics.switches)),
                                gen.pm, signal);
    ev.contractingGrid = s.alg.cbContractingGrid;

    auto skipEvent = [&]() {
        r.x = start.x;
        r.y = start.y;
        r.energyFactor = 1.0;
        r.energy = roundToInt(static_cast<double>(iNE));
        r.status = kMlLrfTooShort;
        return out;
    };

    for (;;) {
        const int32_t zone = s.alg.seSearchZone;
        const int spanBefore = gen.lrf.ResponseMaxIndex;
        const int code = ev.contractingGrid ? MlContractingSearch(ev, zone, energyOn, iNE, p)
                                            : MlGridSearch(ev, MlZoneNodes(zone), 1000.0, energyOn, iNE, p);
        if (code == kMlFound) break;
        if (s.deferRunChanges) {
            // At the full span the guarded variant skips the event, which changes nothing.
            if (code == kMlLrfTooShort && guarded && spanBefore >= kResponseLastBin) return skipEvent();
            r.needsRunChange = true;
            return out;
        }
        if (code == kMlLrfTooShort) {
            bool extend = true;
            std::unique_lock<std::mutex> lock;
            if (guarded) {
                if (in.runLock) lock = std::unique_lock<std::mutex>(*in.runLock);
                // Another search may have extended it meanwhile: then only the lookup is renewed.
                extend = gen.lrf.ResponseMaxIndex == spanBefore;
                if (extend && spanBefore >= kResponseLastBin) return skipEvent();
            } else if (spanBefore >= kResponseLastBin) {
                gen.host.fatal("Required response array is longer than the maximum - exiting");
            }
            if (extend) {
                const GenerationOutcome g = GenerateResponse(gen, true);
                out.lrfExtended = true;
                if (g == GenerationOutcome::Stopped) {
                    out.generationStopped = true;
                    return skipEvent();
                }
                // round(1.2 x span) does not grow a span of 2 bins or less: the search would not end.
                if (g != GenerationOutcome::Done || gen.lrf.ResponseMaxIndex <= spanBefore)
                    return skipEvent();
            }
            if (lock.owns_lock()) lock.unlock();
            ev = PrepareMlEvent(PrepareLookup(s.lookupSource(), reconstructionFactors(gen.optics.switches)),
                                gen.pm, signal);
            ev.contractingGrid = s.alg.cbContractingGrid;
            continue;
        }
        // The maximum sits on the border: a larger zone, kept for the following events.
        std::unique_lock<std::mutex> lock;
        if (guarded && in.runLock) lock = std::unique_lock<std::mutex>(*in.runLock);
        if (!guarded || s.alg.seSearchZone == zone) {
            s.alg.seSearchZone = static_cast<int32_t>(roundToInt(1.25 * zone));
            s.alg.seSearchZoneRed = true;
            out.zoneEnlarged = true;
        }
    }
    if (!ev.contractingGrid) MlFineSearch(ev, energyOn, iNE, p);
    r.x = p.x;
    r.y = p.y;
    r.energyFactor = energyOn ? p.energyFactor : 1.0;
    r.energy = energyOn ? p.energy : roundToInt(static_cast<double>(iNE));
    r.status = 0;
    return out;
}

}  // namespace zarp
