#pragma once
// The reconstruction of the current simulated event by each method on the whole program state, with
// the LRF extensions, search-zone changes and result invalidation that go with it, and the method
// switches of the algorithms window.

#include <cstdint>

#include "reconstruction/cog.h"
#include "reconstruction/least_squares.h"
#include "reconstruction/ml_search.h"
#include "session/run_state.h"

namespace zarp {

// ---- centre of gravity -------------------------------------------------------------------------

// Energy with the CoG methods at the (stretched) position: the LRF sum over the active PMs (the
// interpolated 1D value or the 2D value by angle, no PM factors); energy = round(iNE S / L). The LRF is
// generated first if it is not ready. A PM beyond the span stops the program with "Too short response
// array!". Returns false when the generation was stopped.
bool CogEnergy(RunState& s, RecResult& r, double signalSum);

// The whole CoG reconstruction of the current simulated event: CoG, stretch (method 2, with the
// current factors eStrechX/eStrechY) and the energy when cbReconstructEnenrgy is checked.
RecResult ReconstructCoG(RunState& s, int method);

// "Evaluate reconstruction" runs only with the CoG methods; automatic stretch only for Stretched CoG.
inline bool EvaluateReconstructionEnabled(const RunState& s) {
    const int m = s.settings.sim.coAlgorithmSelector;
    return m == kCenterOfGravity || m == kStretchedCoG;
}
inline bool AutomaticStretchEnabled(const RunState& s) {
    return s.settings.sim.coAlgorithmSelector == kStretchedCoG;
}

// ---- maximum likelihood ------------------------------------------------------------------------

// Maximum likelihood for the current simulated event (signals: the effective hits). The coarse search
// repeats with n = round(seSearchZone / 1000) nodes of 1000 um: code 1 extends the LRF (at 4000 bins:
// "Required response array is longer than the maximum - exiting" and the run is abandoned), code 2
// enlarges seSearchZone to round(1.25 x zone) without invalidating anything (marked red). Then the
// fine searches (15, 50), else (20, 50), from the coarse position; else the coarse position stands.
// With iNumThreads >= 2 the extension and the enlargement are made inside the run lock only when the
// span or zone is still the one seen before the search; at the full span there the event is skipped
// (status 1, the start position) instead of abandoning the run. An extension that cannot lengthen the
// span (a stopped generation, or a span too short for round(1.2 x span) to grow) also skips the event.
MlSimulatedOutcome ReconstructMlSimulated(RunState& s, const MlSimulatedInput& in);

// The run start restores the normal colour of the search zone.
inline void ResetSearchZoneColour(RunState& s) {
    s.settings.alg.seSearchZoneRed = false;
}

void SetStartFromCoG(RunState& s, bool on);

// ---- least squares -----------------------------------------------------------------------------

LsOptions LsOptionsFrom(const RunState& s);
// The energy estimate chosen in the window: "Total least squares" checks the hidden cbMinimizeEnergy.
inline bool cbMinimizeEnergy(const RunState& s) {
    return s.settings.alg.cbxEnergyLS == 1;
}

// Sigma and slope tables for the fit: sigma when not ready, slopes always (after generations).
void PrepareLeastSquaresTables(RunState& s);

struct LsSimulatedOutcome {
    RecResult result;  // method 3; status 0, else the CoG position with status 1 or 2
    bool lrfExtended = false;
    bool generationStopped = false;
};
// Least squares for the current simulated event (signals: the effective hits), from the CoG. Status 1
// extends the LRF and repeats from where the fit stopped; with a span above 3999 bins, or on status 2,
// the CoG position is restored. An extension that cannot lengthen the span (stopped, or too short a
// span for round(1.2 x span) to grow) also restores the CoG. chiSquare: the best chi-square divided by
// max(active PMs - 4, 1).
// signals: the event's (an event context's own); null: the run state's.
LsSimulatedOutcome ReconstructLsSimulated(RunState& s, double cogX, double cogY,
                                          const PmSignals* signals = nullptr);

// "Energy reconstruction:" item 0 "Use ML analytic formula", 1 "Total least squares".
void SetEnergyLs(RunState& s, int item);
// iSigmaBackground and its label are enabled exactly with "Total least squares".
inline bool SigmaBackgroundEnabled(const RunState& s) {
    return s.settings.alg.cbxEnergyLS == 1;
}

}  // namespace zarp
