/*
 * Locates an event by the weighted mean of its PM signals, stretches that point about an origin,
 * and derives its energy from the light the LRF predicts there. CogEnergy expects the position
 * already in its result and may generate or lengthen the shared LRF on the way. The stretch
 * factors come from simulating events at known positions and dividing the true offset by the mean
 * reconstructed one. PrepareStretch decides before a run whether that evaluation is needed. PM
 * numbers start at 1, and sums run over active PMs only.
 */
#include "reconstruction/cog.h"

#include <cmath>

#include "core/text_format.h"
#include "geometry/active_pms.h"
#include "reconstruction/lrf_store.h"

namespace zarp {

// The result is used as a divisor, so it must not be 0. The area guard acts before the gain is
// multiplied in: area 0 with gain 2 gives 2e-10. The last test catches a product of exactly 0,
// such as from a zero gain.
double KnownFactor(const CogInputs& in, int k) {
    const auto& sw = in.switches;
    double f = 1.0;
    if (sw.area && sw.knowsArea) {
        const double a = in.optics.AreaMean[k];
        f *= a <= 0.0 ? 1e-10 : a;
    }
    if (sw.gains && sw.knowsGains) f *= in.pm.Gain[k];
    return f == 0.0 ? 1e-10 : f;
}

double EventSignal(const CogInputs& in, int k) {
    return in.usePhs ? in.signals.Amplitude[k] : static_cast<double>(in.signals.Hits[k]);
}

void CogOrigin(const PmArray& pm, const DetectorSettings& det, double& x0, double& y0) {
    if (det.lbActiveMode == 0) {
        x0 = pm.MainPmX;
        y0 = pm.MainPmY;
    } else {
        x0 = y0 = 0.0;
    }
}

CogPoint CenterOfGravity(const CogInputs& in) {
    // Summing about the main PM does not shift the mean; it matters when the sum is 0, where it
    // decides the position returned.
    return WeightedCoG(in.pm, in.signals, in.usePhs, [&in](int k) { return KnownFactor(in, k); });
}

void StretchPoint(const PmArray& pm, const DetectorSettings& det, double sx, double sy, double& x,
                  double& y) {
    double x0, y0;
    CogOrigin(pm, det, x0, y0);
    // The point is changed in place, so a second call stretches it again. With origin 1000 and
    // factor 1.2, 1500 becomes 1600.
    x = x0 + sx * (x - x0);
    y = y0 + sy * (y - y0);
}

CogPoint LoadedEventCoG(const PmArray& pm, const double* signal, const double* gain, double sx, double sy) {
    double S = 0.0, wx = 0.0, wy = 0.0;
    for (int k = 1; k <= pm.Count; ++k) {
        if (!pm.Active[k]) continue;
        const double g = gain ? gain[k] : 1.0;
        const double w = signal[k] / (g == 0.0 ? 1e-10 : g);
        S += w;
        wx += w * pm.X[k];
        wy += w * pm.Y[k];
    }
    // A sum of 1 in place of 0 keeps later divisions by it defined; the position is then the
    // origin.
    if (S == 0.0) return {0.0, 0.0, 1.0};
    return {sx * wx / S, sy * wy / S, S};
}

namespace {

// While ok is false the run was stopped and the coordinates hold no mean.
struct Mean {
    bool ok = false;
    int64_t x = 0, y = 0;
};

// iNN silent events at (x, y): the integer mean of the rounded CoG coordinates.
Mean runAt(const StretchEvaluation& e, int64_t x, int64_t y, const SilentCogEvent& simulate,
           const std::function<void(int)>& progress, int stage, int stages) {
    const int32_t sx0 = static_cast<int32_t>(x), sy0 = static_cast<int32_t>(y);
    // This changes the shared PM array and must precede the events, which are read out with that
    // selection. EvaluateStretch puts the user's selection back afterwards.
    SelectActive(e.pm, e.det, sx0, sy0);  // the PMs read out for this source position
    // At least one event is run, which keeps the divisions by N below defined.
    const int64_t N = std::max<int32_t>(1, e.events);
    int64_t sx = 0, sy = 0;
    for (int64_t i = 0; i < N; ++i) {
        double cx = 0.0, cy = 0.0;
        if (!simulate(sx0, sy0, cx, cy)) return {};
        sx += roundToInt(cx);
        sy += roundToInt(cy);
        // Progress spans all stages: with 100 events per stage, event 50 of the second of two
        // stages reports 75 percent.
        if (progress) progress(static_cast<int>(roundToInt(100.0 * (stage * N + i + 1) / (stages * N))));
    }
    // Integer division drops the fraction towards 0, so a sum of -7 over 2 events gives -3.
    return {true, sx / N, sy / N};
}

void setFactor(TextValue& tv, double v) {
    // The value keeps full precision; only the text is cut to 5 significant digits.
    tv.value = v;
    tv.text = formatGeneral(v, 5);
}

}  // namespace

bool EvaluateStretch(const StretchEvaluation& e, const SilentCogEvent& simulate,
                     const std::function<void(int)>& progress) {
    auto& alg = e.alg;
    const auto& det = e.det;
    const int32_t keepX = e.sourceX;
    e.view.stretchCaption = "Calculating strech data";
    const double p = det.iOFFPMT;
    bool ok = true;
    auto restore = [&] {
        if (det.lbActiveMode == 0) SelectActive(e.pm, det, e.sourceX, e.sourceY);
    };
    const int count = e.pm.Count;
    // These small arrays are handled first, whatever the active mode. One source position off both
    // axes yields both factors. With p = 50000 and 7 PMs it is (25000, 21650); means of 20000 and
    // 17320 give 0.99 x 25000 / 20000 = 1.2375 for X and 1.25 for Y.
    if (count == 4 || count == 7 || count == 9) {
        const int64_t sxPos = roundToInt(p / 2),
                      syPos = count == 7 ? roundToInt(0.866 * p / 2) : roundToInt(p / 2);
        const Mean m = runAt(e, sxPos, syPos, simulate, progress, 0, 1);
        ok = m.ok;
        if (ok) {
            if (m.x != 0) setFactor(alg.eStrechX, 0.99 * p / 2 / std::fabs(static_cast<double>(m.x)));
            if (m.y != 0)
                setFactor(alg.eStrechY, static_cast<double>(syPos) / std::fabs(static_cast<double>(m.y)));
        }
    } else if (det.lbActiveMode == 0) {
        // Offsets here are taken from the PM nearest (0, 0), because that PM need not sit at 0
        // itself.
        const int ref = nearestPm(e.pm, 0.0, 0.0);
        const double Xr = e.pm.X[ref], Yr = e.pm.Y[ref];
        if (det.lbCellType == 1) {
            // This cell type needs separate runs for X and Y, and the second starts only if the
            // first was not stopped. The Y fraction 0.432134 equals 0.499 x 0.866, the same 0.866
            // as in the 7-PM case.
            const Mean mx = runAt(e, roundToInt(Xr - 0.499 * p), roundToInt(Yr), simulate, progress, 0, 2);
            ok = mx.ok;
            if (ok && static_cast<double>(mx.x) - Xr != 0.0)
                setFactor(alg.eStrechX, 0.499 * p / std::fabs(static_cast<double>(mx.x) - Xr));
            if (ok) {
                const Mean my =
                    runAt(e, roundToInt(Xr), roundToInt(Yr - 0.432134 * p), simulate, progress, 1, 2);
                ok = my.ok;
                if (ok && static_cast<double>(my.y) - Yr != 0.0)
                    setFactor(alg.eStrechY, 0.432134 * p / std::fabs(static_cast<double>(my.y) - Yr));
            }
        } else {
            // One diagonal position serves both axes here, so a single run is enough.
            const Mean m =
                runAt(e, roundToInt(Xr - 0.499 * p), roundToInt(Yr - 0.499 * p), simulate, progress, 0, 1);
            ok = m.ok;
            if (ok && static_cast<double>(m.x) - Xr != 0.0)
                setFactor(alg.eStrechX, 0.499 * p / std::fabs(static_cast<double>(m.x) - Xr));
            if (ok && static_cast<double>(m.y) - Yr != 0.0)
                setFactor(alg.eStrechY, 0.499 * p / std::fabs(static_cast<double>(m.y) - Yr));
        }
    } else {
        const double r = det.iPMTd / 2.0;
        // The source sits half the array width from 0, less one PM radius. With 10 PMs, p = 60000
        // and a diameter of 50000, D is 275000; a mean of -250000 then gives the factor 1.1.
        const int64_t D = roundToInt(det.iNhor * p / 2 - r);
        const Mean mx = runAt(e, -D, 0, simulate, progress, 0, 2);
        ok = mx.ok;
        if (ok && mx.x != 0)
            setFactor(alg.eStrechX, static_cast<double>(D) / std::fabs(static_cast<double>(mx.x)));
        if (ok) {
            const int64_t D2 = roundToInt(det.iNvert * p / 2 - r);
            const Mean my = runAt(e, keepX, -D2, simulate, progress, 1, 2);
            ok = my.ok;
            if (ok && my.y != 0)
                setFactor(alg.eStrechY, static_cast<double>(D2) / std::fabs(static_cast<double>(my.y)));
        }
    }
    // This must run after a stop too, so it comes before the test of ok; otherwise the PMs chosen
    // for a reference position would stay active.
    restore();
    if (!ok) {
        e.view.stretchCaption = "Strech data is NOT ready";
        return false;
    }
    e.view.stretchCaption = "Strech data is ready";
    // This is a reference to the caller's flag, which makes PrepareStretch skip the evaluation
    // next time. Nothing here clears it.
    e.stretchReady = true;
    return true;
}

bool PrepareStretch(const StretchEvaluation& e, int method, const SilentCogEvent& simulate,
                    const std::function<void(int)>& progress) {
    if (method != kStretchedCoG) return true;
    if (e.alg.cbAutomaticStrech && !e.stretchReady) return EvaluateStretch(e, simulate, progress);
    return true;
}

bool CogEnergy(const RecInputs& in, RecResult& r, double signalSum) {
    const GenerationInputs& g = in.generation;
    const PmArray& pm = g.pm;
    if (!g.lrfReady && in.deferRunChanges) {
        // True here means only that nothing was stopped; the caller must check needsRunChange
        // before reading the energy.
        r.needsRunChange = true;
        return true;
    }
    if (!g.lrfReady && GenerateResponse(g, false) != GenerationOutcome::Done) return false;
    for (;;) {
        // The lookup is prepared anew on each pass because lengthening the LRF changes what it
        // reads.
        const LrfLookup k = PrepareLookup(in.lookupSource(), PmFactorOptions{});
        const bool by2D = g.lrf.Mode2D && k.table2D;
        double L = 0.0;
        bool tooShort = false;
        for (int i = 1; i <= pm.Count && !tooShort; ++i) {
            if (!pm.Active[i]) continue;
            const double dx = pm.X[i] - r.x, dy = pm.Y[i] - r.y;
            // One active PM beyond the last bin is enough to discard the partial sum, since its
            // expected light is not in the table.
            if (binIndex(std::sqrt(dx * dx + dy * dy) / 100.0) > g.lrf.ResponseMaxIndex) {
                tooShort = true;
                break;
            }
            L += ExpectedSignal(k, i, r.x, r.y, 1.0, by2D ? LookupKind::Angle2D : LookupKind::Interpolated1D);
        }
        if (!tooShort) {
            // A signal sum of 500 over L = 400 gives the factor 1.25, and with iNE = 10000 the
            // energy 12500. An LRF sum of 0 gives energy 0 instead of a division by 0.
            r.energyFactor = L > 0.0 ? EnergyFactor(signalSum, L) : 0.0;
            r.energy = roundToInt(in.iNE() * r.energyFactor);
            r.status = 0;
            return true;
        }
        // The event lies beyond the span: lengthen the LRF as the other methods do, up to its limit.
        if (in.deferRunChanges && g.lrf.ResponseMaxIndex < kResponseLastBin) {
            r.needsRunChange = true;
            return true;
        }
        // The limit is tested first, so no generation starts once it is reached. The return value
        // then separates the two cases: true with status 1 at the limit, false when lengthening
        // did not finish below it. After a successful lengthening the loop sums again from the
        // start.
        if (g.lrf.ResponseMaxIndex >= kResponseLastBin ||
            GenerateResponse(g, true) != GenerationOutcome::Done) {
            r.status = 1;
            r.energyFactor = 0.0;
            r.energy = 0;
            return g.lrf.ResponseMaxIndex >= kResponseLastBin;
        }
    }
}

}  // namespace zarp
