#include "session/reconstruction_runs.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/text_format.h"
#include "session/engine_inputs.h"

namespace zarp {

namespace {

RecResult cogResult(double cogX, double cogY, int status, int32_t iNE) {
    RecResult r;
    r.method = kLeastSquares;
    r.x = cogX;
    r.y = cogY;
    r.energyFactor = 1.0;
    r.energy = iNE;
    r.status = status;
    return r;
}

}  // namespace

bool CogEnergy(RunState& s, RecResult& r, double signalSum) {
    if (!s.flags.LrfReady && GenerateResponse(s, false) != GenerationOutcome::Done) return false;
    for (;;) {
        const LrfLookup k = PrepareLookup(s, PmFactorOptions{});
        const bool by2D = s.lrf.Mode2D && k.table2D;
        double L = 0.0;
        bool tooShort = false;
        for (int i = 1; i <= s.pm.Count && !tooShort; ++i) {
            if (!s.pm.Active[i]) continue;
            const double dx = s.pm.X[i] - r.x, dy = s.pm.Y[i] - r.y;
            if (binIndex(std::sqrt(dx * dx + dy * dy) / 100.0) > s.lrf.ResponseMaxIndex) {
                tooShort = true;
                break;
            }
            L += ExpectedSignal(k, i, r.x, r.y, 1.0, by2D ? LookupKind::Angle2D : LookupKind::Interpolated1D);
        }
        if (!tooShort) {
            r.energyFactor = L > 0.0 ? EnergyFactor(signalSum, L) : 0.0;
            r.energy = roundToInt(s.settings.sim.iNE * r.energyFactor);
            r.status = 0;
            return true;
        }
        // The event lies beyond the span: lengthen the LRF as the other methods do, up to its limit.
        if (s.lrf.ResponseMaxIndex >= kResponseLastBin ||
            GenerateResponse(s, true) != GenerationOutcome::Done) {
            r.status = 1;
            r.energyFactor = 0.0;
            r.energy = 0;
            return s.lrf.ResponseMaxIndex >= kResponseLastBin;
        }
    }
}

RecResult ReconstructCoG(RunState& s, int method) {
    RecResult r;
    r.method = method;
    const CogPoint c = CenterOfGravity(s);
    r.x = c.x;
    r.y = c.y;
    if (method == kStretchedCoG)
        StretchPoint(s, s.settings.alg.eStrechX.value, s.settings.alg.eStrechY.value, r.x, r.y);
    r.status = 0;
    if (s.settings.sim.cbReconstructEnenrgy) CogEnergy(s, r, c.sum);
    return r;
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
    const PmSignals& sg = in.signals ? *in.signals : s.signals;
    for (int i = 0; i <= kMaxPms; ++i) signal[i] = static_cast<double>(sg.Hits[i]);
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

void SetStartFromCoG(RunState& s, bool on) {
    if (s.settings.alg.cbStartFromCoG == on) return;
    s.settings.alg.cbStartFromCoG = on;
    if (!s.flags.StartingUp) InvalidateResults(s);
}

LsOptions LsOptionsFrom(const RunState& s) {
    const AlgSettings& a = s.settings.alg;
    LsOptions o;
    o.maxIterations = a.iMaxNumberIterationsMLS;
    o.exitAfter = a.iMLSexitCriterium;
    o.stepCap = a.iPartialStepCap;
    o.reconstructEnergy = s.settings.sim.cbReconstructEnenrgy;
    o.fitEnergy = cbMinimizeEnergy(s);
    o.experimentalMode = !s.flags.SimulationMode;
    o.sigmaBackground = a.iSigmaBackground;
    o.iNE = s.settings.sim.iNE;
    o.host = s.host;
    return o;
}

void PrepareLeastSquaresTables(RunState& s) {
    if (!s.lrf.SigmaReady) ComputeSigmas(s);
    ComputeSlopes(s);
}

LsSimulatedOutcome ReconstructLsSimulated(RunState& s, double cogX, double cogY, const PmSignals* signals) {
    LsSimulatedOutcome out;
    const LsOptions o = LsOptionsFrom(s);
    const PmSignals& sg = signals ? *signals : s.signals;
    double signal[kMaxPms + 1];
    for (int i = 0; i <= kMaxPms; ++i) signal[i] = static_cast<double>(sg.Hits[i]);
    double x = cogX, y = cogY;
    for (;;) {
        const LsEvent ev = PrepareLsEvent(s, signal);
        const LsFit f = LeastSquaresFit(ev, o, x, y);
        if (f.status == kLsOk) {
            RecResult& r = out.result;
            r.method = kLeastSquares;
            r.lsEnergyMode = o.fitEnergy ? 1 : 0;
            r.x = f.x;
            r.y = f.y;
            r.energyFactor = f.energyFactor;
            r.energy = o.reconstructEnergy ? f.energy : o.iNE;
            r.iterations = f.iterations;
            r.chiSquare = f.chiSquare / std::max(ev.count - 4, 1);
            r.status = kLsOk;
            return out;
        }
        const int spanBefore = s.lrf.ResponseMaxIndex;
        if (f.status == kLsBadEnergy || spanBefore > kResponseLastBin - 1) {
            out.result = cogResult(cogX, cogY, f.status, o.iNE);
            out.result.lsEnergyMode = o.fitEnergy ? 1 : 0;
            return out;
        }
        const GenerationOutcome g = GenerateResponse(s, true);
        out.lrfExtended = true;
        out.generationStopped = g == GenerationOutcome::Stopped;
        // round(1.2 x span) does not grow a span of 2 bins or less: the fit would repeat without end.
        if (g != GenerationOutcome::Done || s.lrf.ResponseMaxIndex <= spanBefore) {
            out.result = cogResult(cogX, cogY, kLsLrfTooShort, o.iNE);
            return out;
        }
        ComputeSlopes(s);
    }
}

void SetEnergyLs(RunState& s, int item) {
    const int v = item == 1 ? 1 : 0;
    if (s.settings.alg.cbxEnergyLS == v) return;
    s.settings.alg.cbxEnergyLS = v;
    if (!s.flags.StartingUp) InvalidateResults(s);
}

}  // namespace zarp
