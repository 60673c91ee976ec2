#pragma once
// The fields of the spatial-distortion window: the offset and the event count of the additional
// steps around each scan node, and the choice between the grid nodes and the additional steps.

#include <string>
#include <string_view>
#include <vector>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// seAreaCross (um, 100 to 10000000) and seCrossEvents (1 to 100000000): text that is no integer keeps
// the last value with "Invalid input in Offset. Resetting!"; a value below the range is raised to its
// lower end, one above it lowered to the upper end. The maps made before stay valid.
CommitOutcome commitDistortionField(RunState& s, std::string_view control, std::string_view typed);
std::string distortionFieldText(const RunState& s, std::string_view control);
const std::vector<std::string>& distortionFields();

// The item lists of lbAreaDist.
inline constexpr int kUseGridNodes = 0;
inline constexpr int kAdditionalSteps = 1;

// lbAreaDist: "Use grid nodes" with a grid step above 1000 um warns that the additional steps are the
// better measure of the stretch there (the message of the outcome); with distortion correction on, a
// change makes the results stale. An index outside the list is refused (accepted false).
CommitOutcome chooseAreaDistMode(RunState& s, int item);

// The offset events are asked for only when the additional steps are made.
bool crossEventsEnabled(const RunState& s);

// "Show definition": the definition of the distortion coefficient, one line per entry.
const std::vector<std::string>& distortionDefinition();

}  // namespace zarp
