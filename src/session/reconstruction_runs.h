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

// CogEnergy on the state's LRFs, PM table and settings.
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

// Maximum likelihood for the current simulated event on the whole state; signals null: the state's.
MlSimulatedOutcome ReconstructMlSimulated(RunState& s, const MlSimulatedInput& in);

// The run start restores the normal colour of the search zone.
inline void ResetSearchZoneColour(RunState& s) {
    s.settings.alg.seSearchZoneRed = false;
}

void SetStartFromCoG(RunState& s, bool on);

// ---- least squares -----------------------------------------------------------------------------

// The fit's options from the state's settings and mode.
LsOptions LsOptionsFrom(const RunState& s);
// The energy estimate chosen in the window: "Total least squares" checks the hidden cbMinimizeEnergy.
inline bool cbMinimizeEnergy(const RunState& s) {
    return s.settings.alg.cbxEnergyLS == 1;
}

// Sigma and slope tables for the fit: sigma when not ready, slopes always (after generations).
void PrepareLeastSquaresTables(RunState& s);

// Least squares for the current simulated event on the whole state; signals null: the state's.
LsSimulatedOutcome ReconstructLsSimulated(RunState& s, double cogX, double cogY,
                                          const PmSignals* signals = nullptr);

// "Energy reconstruction:" item 0 "Use ML analytic formula", 1 "Total least squares".
void SetEnergyLs(RunState& s, int item);
// iSigmaBackground and its label are enabled exactly with "Total least squares".
inline bool SigmaBackgroundEnabled(const RunState& s) {
    return s.settings.alg.cbxEnergyLS == 1;
}

}  // namespace zarp
