#pragma once
// Whole-state commands of the signal conditioning: the signal distribution of one PM and of the summed
// signal on the graph window, the scaler estimate, the cut-off and gain files, the gains copied from
// the simulation and the list of gains.

#include <string>

#include "core/changes.h"
#include "expdata/conditioning.h"
#include "session/run_state.h"

namespace zarp {

// The events of the loaded set's range as the conditioning passes read them: each pass reads the
// events file from the top (header lines and the events before the range skipped), signals of PM 1..N
// without the leading numbers of simulated lines and without the energy column. A file that cannot be
// opened or breaks within the range ends the pass with its message and a log line of where it broke.
SignalEvents loadedSignalEvents(RunState& s);

// "Show signal distribution" for PM iPMTNum: ln(counts) of its signal in 201 bins on the graph window
// (kind "Cut-off"). A PM that is not active shows "disabled PMT" as its cut-off and, on a visible graph
// window, an empty plot. False when nothing was drawn.
bool ShowSignalDistribution(RunState& s, const SignalEvents& events);

// "Show distribution ": the same for the summed signal of the sum window (kind "SumCutOff"). A max sum
// still at "1e10" takes the largest sum found.
bool ShowSumDistribution(RunState& s, const SignalEvents& events);

// "Evaluate": the scaler from the events near the centre and the shaping LRF. On success eScaler
// shows it and the processed events are stale.
Changes EstimateScalerCommand(RunState& s, const SignalEvents& events);

// "Save cut-offs" / "Load cut-offs" and "Save gains" / "Load gains", through the file dialogs. A load
// that read anything makes the processed events stale; a loaded gain file turns the estimated gains on
// and shows them.
Changes SaveCutOffs(RunState& s);
Changes LoadCutOffs(RunState& s);
Changes SaveGains(RunState& s);
Changes LoadGains(RunState& s);

// "from simulation": every PM's estimated gain becomes its simulation gain factor; the estimated gains
// are used and shown.
Changes SetGainsFromSimulation(RunState& s);

// "List gains": the line the experimental-data log gets (without its line break).
std::string TypeGains(const RunState& s);

}  // namespace zarp
