#pragma once
// "SIMULATE N events" at one source position: the inner loop RepeatEvents (also the step of the
// area scan), the distortion factors, the statistics, the autosave and the report.

#include <cstdint>

#include "session/run_state.h"
#include "session/simulation_commands.h"

namespace zarp {

inline constexpr const char* kScreenBinsMissing =
    "Critical failure: Memory stream is not assigned! Report the bug please";

struct RepeatOptions {
    bool singlePoint = true;  // the single-point page: sums of signals, registration, window events
    // A source of the run's own (the distortion steps) in place of the user's (iSH, iSV).
    bool ownSource = false;
    double sourceX = 0.0, sourceY = 0.0;
    bool anodesOff = false;  // the emission points do not snap to the anode strips
};

// Simulates n events at the source (iSH, iSV, or the options' own) into RunX / RunY and s.repeat
// (mean, sigma, sums).
// Returns false when the run was stopped.
bool RepeatEvents(RunState& s, int32_t n, const SimulationHooks& hooks, const RepeatOptions& options = {});

// The distortion factors kx, ky of the reconstruction at the source: mean shifts of runs at +-l in
// X and in Y (l = seAreaCross, seCrossEvents events each), with the anodes off and the source on its
// strip. False when stopped or when a factor is 0 (after its message). The source and anode settings
// are left as they are.
bool MeasureDistortionFactors(RunState& s, const SimulationHooks& hooks, double& kx, double& ky);

// "SIMULATE N events". Returns false when it did not run or ended early.
bool SimulateNEventsCommand(RunState& s, const SimulationHooks& hooks = {});

}  // namespace zarp
