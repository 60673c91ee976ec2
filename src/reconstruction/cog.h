#pragma once
// Centre of gravity of the PM signals, its stretched form, the energy that goes with the CoG methods,
// the choice of the reconstruction method, and the automatic evaluation of the stretch factors.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "geometry/detector_settings.h"
#include "geometry/pm_array.h"
#include "optics/optics_inputs.h"
#include "optics/pm_signals.h"
#include "reconstruction/alg_settings.h"
#include "reconstruction/rec_inputs.h"
#include "view/view_state.h"

namespace zarp {

enum RecMethod : int { kCenterOfGravity = 0, kMaximumLikelihood = 1, kStretchedCoG = 2, kLeastSquares = 3 };

// The reconstruction of one event by one method.
struct RecResult {
    int method = kCenterOfGravity;
    int lsEnergyMode = 0;  // least squares: 0 ML analytic formula, 1 total least squares fit
    double x = 0.0, y = 0.0;
    double energyFactor = 1.0;  // light of the event over the nominal light of the LRF
    int64_t energy = 0;         // round(iNE x energyFactor), photons per neutron in 4 pi
    double chiSquare = 0.0;     // not defined for CoG
    int iterations = 0;         // least squares only
    int status = 3;             // 0 success, 1 LRF too short, 2 border / bad energy, 3 not computed
    // With RecInputs::deferRunChanges: the event needs the LRF made or lengthened, or a larger ML
    // zone, before it can be reconstructed; the rest of the result is not defined.
    bool needsRunChange = false;
};

// The light of an event relative to the nominal light the LRF was made for.
inline double EnergyFactor(double signalSum, double lrfSum) {
    return signalSum / lrfSum;
}

// What the centre of gravity of a simulated event reads: the PM table, the event's signals, the area
// means, and what the reconstruction knows of the simulated responses.
struct CogInputs {
    const PmArray& pm;
    const DetectorSettings& det;
    const OpticsState& optics;
    const PmSignals& signals;
    ChainSwitches switches;  // area and gains applied and known
    bool usePhs = false;     // cbUsePHS: the amplitudes are weighed
};

// What the reconstruction knows of PM k's response: 1, times the mean area sensitivity when the area
// response is applied and known (a value <= 0 counts as 1e-10), times the gain when gains are used and
// known; a factor of exactly 0 becomes 1e-10.
double KnownFactor(const CogInputs& in, int k);

struct CogPoint {
    double x = 0.0, y = 0.0;
    double sum = 0.0;  // S: the summed weighted signal (1 when it was 0)
};

// The signal the CoG weighs: Amplitude with the single-photoelectron spectrum, else Hits.
double EventSignal(const CogInputs& in, int k);

// The one centre of gravity of a simulated event, over the active PMs: the signals divided by what
// the reconstruction knows of each PM (factor(k)), summed about the main PM's centre. Without any
// signal the sum counts as 1 and the event sits at the main PM's centre, the PM nearest the source --
// the best guess there is, in either read-out mode. The stretched CoG then scales about CogOrigin.
template <class FactorOf>
[[gnu::always_inline]] inline CogPoint WeightedCoG(const PmArray& pm, const PmSignals& sg, bool usePhs,
                                                   FactorOf factor) {
    const double x0 = pm.MainPmX, y0 = pm.MainPmY;
    double S = 0.0, wx = 0.0, wy = 0.0;
    for (int k = 1; k <= pm.Count; ++k) {
        if (!pm.Active[k]) continue;
        const double signal = usePhs ? sg.Amplitude[k] : static_cast<double>(sg.Hits[k]);
        const double w = signal / factor(k);
        S += w;
        wx += w * (pm.X[k] - x0);
        wy += w * (pm.Y[k] - y0);
    }
    if (S == 0.0) S = 1.0;
    return {x0 + wx / S, y0 + wy / S, S};
}

// WeightedCoG with the known factors of the inputs.
CogPoint CenterOfGravity(const CogInputs& in);
// The CoG origin of the current mode.
void CogOrigin(const PmArray& pm, const DetectorSettings& det, double& x0, double& y0);
// Stretched CoG: the offset from the origin scaled by (sx, sy).
void StretchPoint(const PmArray& pm, const DetectorSettings& det, double sx, double sy, double& x, double& y);

// CoG of a loaded event: the stretch factors always apply, origin (0, 0); signal and gain indexed by
// PM number (gain null: 1). Over the active PMs.
CogPoint LoadedEventCoG(const PmArray& pm, const double* signal, const double* gain, double sx, double sy);

// Energy with the CoG methods at the (stretched) position: the LRF sum over the active PMs (the
// interpolated 1D value or the 2D value by angle, no PM factors); energy = round(iNE S / L). The LRF is
// generated first if it is not ready. A PM beyond the span lengthens the LRF up to its limit (status 1
// at the limit). Returns false when the generation was stopped.
bool CogEnergy(const RecInputs& in, RecResult& r, double signalSum);

// ---- choice of method -------------------------------------------------------------------------
// Double-click on the selector: the next method, from the last back to the first.
inline int NextMethod(int current) {
    return (current + 1) % 4;
}
// ---- automatic stretch evaluation -------------------------------------------------------------
// Simulates one event of the full chain at the source (x, y) in silent mode, with the active PMs in
// force, and gives its CoG (no stretch). Returns false when the run was stopped.
using SilentCogEvent = std::function<bool(double x, double y, double& cogX, double& cogY)>;

// What the automatic stretch evaluation works on. The reference positions are sources of the
// evaluation's own events; the user's source stays as it is.
struct StretchEvaluation {
    PmArray& pm;  // the active PMs follow the reference positions and return to the user's source
    const DetectorSettings& det;
    AlgSettings& alg;  // eStrechX / eStrechY, cbAutomaticStrech
    ViewState& view;   // the stretch caption
    bool& stretchReady;
    int32_t sourceX, sourceY;  // the user's source (iSH, iSV)
    int32_t events;            // iNN: events per reference position
};

// Runs iNN events at the reference positions of the array kind and derives the stretch factors
// (written to eStrechX / eStrechY with 5 significant digits). A mean of exactly 0 keeps that factor.
// Returns false when stopped. progress: percent of the events done.
bool EvaluateStretch(const StretchEvaluation& e, const SilentCogEvent& simulate,
                     const std::function<void(int)>& progress = {});

// Before a run of `method`: for stretched CoG the automatic evaluation when it is switched on and not
// done for these settings, else the factors as the fields hold them. Returns false when the
// evaluation was stopped.
bool PrepareStretch(const StretchEvaluation& e, int method, const SilentCogEvent& simulate,
                    const std::function<void(int)>& progress = {});

}  // namespace zarp
