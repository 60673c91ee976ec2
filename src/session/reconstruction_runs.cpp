/*
 * Runs the centre-of-gravity, maximum-likelihood and least-squares reconstructions on a whole
 * RunState, mostly by forwarding to overloads that take the narrower recInputsOf view. Outcomes
 * are returned to the caller. The two setters write a setting only when it changes, then
 * invalidate results unless the program is starting up.
 */
#include "session/reconstruction_runs.h"

#include "session/engine_inputs.h"

namespace zarp {

bool CogEnergy(RunState& s, RecResult& r, double signalSum) {
    return CogEnergy(recInputsOf(s), r, signalSum);
}

RecResult ReconstructCoG(RunState& s, int method) {
    RecResult r;
    r.method = method;
    const CogPoint c = CenterOfGravity(s);
    r.x = c.x;
    r.y = c.y;
    // Stretching rewrites r.x and r.y in place, so the energy step below receives the stretched
    // position.
    if (method == kStretchedCoG)
        StretchPoint(s, s.settings.alg.eStrechX.value, s.settings.alg.eStrechY.value, r.x, r.y);
    r.status = 0;
    if (s.settings.sim.cbReconstructEnenrgy) CogEnergy(s, r, c.sum);
    return r;
}

MlSimulatedOutcome ReconstructMlSimulated(RunState& s, const MlSimulatedInput& in) {
    MlSimulatedInput own = in;
    // Filled in on a copy, because the caller's input is const; the pointer borrows the state's
    // signals.
    if (!own.signals) own.signals = &s.signals;
    return ReconstructMlSimulated(recInputsOf(s), own);
}

void SetStartFromCoG(RunState& s, bool on) {
    if (s.settings.alg.cbStartFromCoG == on) return;
    s.settings.alg.cbStartFromCoG = on;
    if (!s.flags.StartingUp) InvalidateResults(s);
}

LsOptions LsOptionsFrom(const RunState& s) {
    return LsOptionsFrom(s.settings.alg, s.settings.sim.cbReconstructEnenrgy, s.flags.SimulationMode,
                         s.settings.sim.iNE, s.host);
}

void PrepareLeastSquaresTables(RunState& s) {
    if (!s.lrf.SigmaReady) ComputeSigmas(s);
    ComputeSlopes(s);
}

LsSimulatedOutcome ReconstructLsSimulated(RunState& s, double cogX, double cogY, const PmSignals* signals) {
    return ReconstructLsSimulated(recInputsOf(s), cogX, cogY, signals ? *signals : s.signals);
}

void SetEnergyLs(RunState& s, int item) {
    // Any item other than 1 counts as 0, so -1 or 2 stores 0.
    const int v = item == 1 ? 1 : 0;
    if (s.settings.alg.cbxEnergyLS == v) return;
    s.settings.alg.cbxEnergyLS = v;
    if (!s.flags.StartingUp) InvalidateResults(s);
}

}  // namespace zarp
