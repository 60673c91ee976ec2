#include "reconstruction/ml_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/text_format.h"
#include "reconstruction/lrf_generation.h"

namespace zarp {

namespace {

[[noreturn]] void zeroResponse(Host* host) {
    host->fatal("Detected 0 response! Exiting ZARP - please report the bug!");
    std::abort();  // fatal() never returns
}

// Expected signals of all active PMs at one node into A; false when a PM lies beyond the usable span
// (bin trunc(d / 100) > maxIndex - 2, i.e. u >= maxIndex - 1). Returns the sum of A in sumA.
template <bool Mode2D>
inline bool expectedAtNode(const MlEvent& ev, double x, double y, double* A, double& sumA) {
    const int count = ev.count;
    double sum = 0.0;
    if constexpr (!Mode2D) {
        const double uLimit = ev.maxIndex - 1;  // <= 0: every bin is beyond it
        for (int k = 0; k < count; ++k) {
            const double dx = ev.X[k] - x, dy = ev.Y[k] - y;
            const double u = std::sqrt(dx * dx + dy * dy) / kResponseBinUm;
            if (u >= uLimit) [[unlikely]]
                return false;
            const double* L = ev.table[k];
            const int b = static_cast<int>(u);
            const double a = (L[b] + (L[b + 1] - L[b]) * (u - b)) * ev.factor[k];
            if (a == 0.0) [[unlikely]]
                zeroResponse(ev.host);
            A[k] = a;
            sum += a;
        }
    } else {
        // The span test on the squared distance: no square root is needed for the folded cell.
        const double dLimit = (ev.maxIndex - 1) * kResponseBinUm;
        const double d2Limit = ev.maxIndex >= 1 ? dLimit * dLimit : -1.0;
        for (int k = 0; k < count; ++k) {
            const double dx = ev.X[k] - x, dy = ev.Y[k] - y;
            if (dx * dx + dy * dy >= d2Limit) [[unlikely]]
                return false;
            const FoldedOffset f = foldOffset(dx, dy, ev.sector);
            if (f.row > f.column) [[unlikely]]
                sectorFoldFailed(*ev.host);
            const SectorCell c = toSectorCell(f);
            const double a =
                ev.table2D[static_cast<size_t>(c.row) * kResponsePoints + c.column] * ev.factor[k];
            if (a == 0.0) [[unlikely]]
                zeroResponse(ev.host);
            A[k] = a;
            sum += a;
        }
    }
    sumA = sum;
    return true;
}

template <bool Mode2D>
int gridSearch(const MlEvent& ev, int n, double step, bool reconstructEnergy, int32_t iNE, MlPoint& p) {
    const double x0 = p.x, y0 = p.y;
    double best = -1e50, bestX = x0, bestY = y0, bestE = 1.0;
    double A[kMaxPms];
    const int count = ev.count;
    for (int iy = -n; iy <= n; ++iy) {
        const double y = y0 + iy * step;
        for (int ix = -n; ix <= n; ++ix) {
            const double x = x0 + ix * step;
            double sumA;
            if (!expectedAtNode<Mode2D>(ev, x, y, A, sumA)) return kMlLrfTooShort;
            double E = 1.0;
            if (reconstructEnergy) {
                E = ev.signalSum / sumA;
                if (E < 1e-10) E = 1e-10;
            }
            // Poisson log-likelihood without the constant ln(s!) term; a PM without signal adds -E A
            // only (its 0 x ln(E A) is exactly 0), which spares the logarithm.
            double l = 0.0;
            for (int k = 0; k < count; ++k) {
                const double ea = E * A[k];
                const double s = ev.signal[k];
                if (s != 0.0)
                    l += s * std::log(ea) - ea;
                else
                    l -= ea;
            }
            if (l >= best) {
                best = l;
                bestX = x;
                bestY = y;
                bestE = E;
            }
        }
    }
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

int growNodes(int n) {
    return std::max(n + 1, static_cast<int>(roundToInt(1.25 * n)));
}

}  // namespace

MlEvent PrepareMlEvent(const LrfLookup& lookup, const PmArray& pm, const double* signal) {
    MlEvent ev;
    ev.table2D = lookup.table2D;
    ev.mode2D = lookup.mode2D && lookup.table2D != nullptr;
    ev.sector = lookup.sector;
    ev.maxIndex = lookup.maxIndex;
    ev.host = lookup.host;
    double sum = 0.0;
    for (int i = 1; i <= pm.Count && i <= kMaxPms; ++i) {
        if (!pm.Active[i]) continue;
        const int k = ev.count++;
        ev.pm[k] = i;
        ev.X[k] = lookup.X[i];
        ev.Y[k] = lookup.Y[i];
        ev.signal[k] = signal[i];
        ev.factor[k] = lookup.factor[i];
        ev.table[k] = lookup.table[i];
        sum += signal[i];
    }
    ev.signalSum = sum;
    return ev;
}

int MlFineSearch(const MlEvent& ev, bool reconstructEnergy, int32_t iNE, MlPoint& p) {
    const int code = MlGridSearch(ev, 15, 50.0, reconstructEnergy, iNE, p);
    if (code == kMlFound) return code;
    return MlGridSearch(ev, 20, 50.0, reconstructEnergy, iNE, p);
}

int MlGridSearch(const MlEvent& ev, int n, double step, bool reconstructEnergy, int32_t iNE, MlPoint& p) {
    return ev.mode2D ? gridSearch<true>(ev, n, step, reconstructEnergy, iNE, p)
                     : gridSearch<false>(ev, n, step, reconstructEnergy, iNE, p);
}

MlSimulatedOutcome ReconstructMlSimulated(RunState& s, const MlSimulatedInput& in) {
    MlSimulatedOutcome out;
    RecResult& r = out.result;
    r.method = kMaximumLikelihood;
    const bool energyOn = s.settings.sim.cbReconstructEnenrgy;
    const int32_t iNE = s.settings.sim.iNE;
    const bool guarded = s.settings.sim.iNumThreads >= 2;

    MlPoint p;
    p.x = s.settings.alg.cbStartFromCoG ? in.cogX : in.sourceX;
    p.y = s.settings.alg.cbStartFromCoG ? in.cogY : in.sourceY;
    const MlPoint start = p;

    double signal[kMaxPms + 1];
    for (int i = 0; i <= kMaxPms; ++i) signal[i] = static_cast<double>(s.signals.Hits[i]);
    MlEvent ev = PrepareMlEvent(PrepareLookup(s, reconstructionFactors(s)), s.pm, signal);

    auto skipEvent = [&]() {
        r.x = start.x;
        r.y = start.y;
        r.energyFactor = 1.0;
        r.energy = roundToInt(static_cast<double>(iNE));
        r.status = kMlLrfTooShort;
        return out;
    };

    for (;;) {
        const int32_t zone = s.settings.alg.seSearchZone;
        const int spanBefore = s.lrf.ResponseMaxIndex;
        const int code = MlGridSearch(ev, MlZoneNodes(zone), 1000.0, energyOn, iNE, p);
        if (code == kMlFound) break;
        if (code == kMlLrfTooShort) {
            bool extend = true;
            std::unique_lock<std::mutex> lock;
            if (guarded) {
                if (in.runLock) lock = std::unique_lock<std::mutex>(*in.runLock);
                // Another search may have extended it meanwhile: then only the lookup is renewed.
                extend = s.lrf.ResponseMaxIndex == spanBefore;
                if (extend && spanBefore >= kResponseLastBin) return skipEvent();
            } else if (spanBefore >= kResponseLastBin) {
                s.host->fatal("Required response array is longer than the maximum - exiting");
            }
            if (extend) {
                const GenerationOutcome g = GenerateResponse(s, true);
                out.lrfExtended = true;
                if (g == GenerationOutcome::Stopped) {
                    out.generationStopped = true;
                    return skipEvent();
                }
                // round(1.2 x span) does not grow a span of 2 bins or less: the search would not end.
                if (g != GenerationOutcome::Done || s.lrf.ResponseMaxIndex <= spanBefore) return skipEvent();
            }
            if (lock.owns_lock()) lock.unlock();
            ev = PrepareMlEvent(PrepareLookup(s, reconstructionFactors(s)), s.pm, signal);
            continue;
        }
        // The maximum sits on the border: a larger zone, kept for the following events.
        std::unique_lock<std::mutex> lock;
        if (guarded && in.runLock) lock = std::unique_lock<std::mutex>(*in.runLock);
        if (!guarded || s.settings.alg.seSearchZone == zone) {
            s.settings.alg.seSearchZone = static_cast<int32_t>(roundToInt(1.25 * zone));
            s.settings.alg.seSearchZoneRed = true;
            out.zoneEnlarged = true;
        }
    }
    MlFineSearch(ev, energyOn, iNE, p);
    r.x = p.x;
    r.y = p.y;
    r.energyFactor = energyOn ? p.energyFactor : 1.0;
    r.energy = energyOn ? p.energy : roundToInt(static_cast<double>(iNE));
    r.status = 0;
    return out;
}

int ReconstructMlLoaded(const MlEvent& ev, int32_t searchZoneUm, bool reconstructEnergy, int32_t iNE,
                        MlPoint& p) {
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
    const int code = MlGridSearch(ev, MlZoneNodes(searchZoneUm), 1000.0, reconstructEnergy, iNE, p);
    if (code != kMlFound) return code;
    return MlGridSearch(ev, 20, 50.0, reconstructEnergy, iNE, p);
}

std::string MlRejectLogLine(int code, int64_t eventNumber) {
    if (code != kMlLrfTooShort) return {};
    return ">Too short response: ignoring event #" + std::to_string(eventNumber);
}

double MlReducedChiSquare(const RunState& s, const double* signal, const double* gain, double x, double y,
                          double energyFactor) {
    const ResponseStore& r = s.lrf;
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    double chi2 = 0.0;
    int active = 0;
    for (int k = 1; k <= s.pm.Count && k <= kMaxPms; ++k) {
        if (!s.pm.Active[k]) continue;
        ++active;
        const bool own = r.UseIndividual && k < static_cast<int>(r.IndividualResponses.size()) &&
                         k < static_cast<int>(r.IndividualSigmas.size());
        const TResponse& L = own ? r.IndividualResponses[k] : r.CommonResponse;
        const TResponse& sigma = own ? r.IndividualSigmas[k] : r.ResponseSigma;
        const double dx = s.pm.X[k] - x, dy = s.pm.Y[k] - y;
        const double bin = roundHalfEven(std::sqrt(dx * dx + dy * dy) / kResponseBinUm);
        const int b = bin < last ? static_cast<int>(bin) : last;
        const double g = own || !gain ? 1.0 : gain[k];
        const double diff = energyFactor * L[b] - signal[k] / g;
        const double den = std::sqrt(energyFactor) * sigma[b];
        chi2 += diff * diff / (den * den);
    }
    return chi2 / std::max(active - 4, 1);
}

MlFieldCommit CommitSearchZone(RunState& s, const std::string& typed) {
    MlFieldCommit c;
    int32_t& zone = s.settings.alg.seSearchZone;
    const auto v = parseInt(typed);
    if (!v) {
        c.message = "Invalid input in Search zone. Resetting!";
        c.text = std::to_string(zone);
        return c;
    }
    int32_t z = *v;
    if (z < 2000) {
        c.message = "Minimum Search zone is 2000.";
        z = 2000;
    } else if (z > 40000) {
        z = 40000;
    }
    if (z != zone) {
        zone = z;
        if (!s.flags.StartingUp) InvalidateResults(s);
    }
    c.text = std::to_string(zone);
    return c;
}

void SetStartFromCoG(RunState& s, bool on) {
    if (s.settings.alg.cbStartFromCoG == on) return;
    s.settings.alg.cbStartFromCoG = on;
    if (!s.flags.StartingUp) InvalidateResults(s);
}

}  // namespace zarp
