#pragma once
// The "Photons per neutron" window's commands on the program state: the yield estimate and its
// acceptance into the simulation, the suggestions from the CF4 pressure, the generator test.

#include <string>

#include "session/run_state.h"

namespace zarp {

// "=" on the window's fields and the simulation's iNE.
void EstimateYield(RunState& s);
// "Accept": iNE := round(eResult) (kept within the range of iNE), then the derived values. A changed
// iNE makes the results stale (not during start-up).
void AcceptYield(RunState& s);
// The derived electron numbers for the window's fields and iNE.
void UpdateDerived(RunState& s);
// "Suggest" from the detector's CF4 pressure.
void SuggestPhEl(RunState& s);
// "Suggest width" from the detector's CF4 pressure; results are stale when smearing is on.
void SuggestSmearing(RunState& s);
// "Test generator": the smearing histogram into the graph window. Returns the message to show, empty
// when drawn.
std::string TestGeneratorCommand(RunState& s);

}  // namespace zarp
