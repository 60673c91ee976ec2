#pragma once
// The fields of the read-out electronics window: one table of rules over the program state. The
// values are kept with the parameters; the simulated signals do not use them.

#include <string>
#include <string_view>
#include <vector>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// Edit1 (amplifier standard deviation, kept as typed), iADCbits (8..18) and iDigStep (0..12), held
// silently in their ranges. No commit makes the results stale.
CommitOutcome commitElectronicsField(RunState& s, std::string_view control, std::string_view typed);
std::string electronicsFieldText(const RunState& s, std::string_view control);
const std::vector<std::string>& electronicsFields();

}  // namespace zarp
