#pragma once
// The fields of the detector view: zoom, the screen-bin threshold, the measuring box's rotation and
// the bins of its distributions, as one table of rules over the program state. They change only
// what the view shows.

#include <string>
#include <string_view>
#include <vector>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// seMagni: not an integer gives "10", held in 1..1000, and the view stays centred on the same
// detector point. iScreenBins: not an integer gives "1" with its message, held in 1..10000; the bin
// counts are rebuilt. iAngle: not a number gives "0" with "Error in angle input value"; angles beyond
// half a turn either way are brought back by whole turns. iBins: not an integer gives "100" with its
// message, held in 1..1000.
CommitOutcome commitDetectorViewField(RunState& s, std::string_view control, std::string_view typed);
std::string detectorViewFieldText(const RunState& s, std::string_view control);
const std::vector<std::string>& detectorViewFields();

}  // namespace zarp
