#pragma once
// The fields of the window estimating gains from flood data: one table of rules over the program
// state.

#include <string>
#include <string_view>
#include <vector>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// eFractionForAll, eFractionForPartial (percent in (0, 100], else "1"), eFractionZone (the same,
// else "5") and iBins (an integer, else 80), each with its message. `known` is false for any other
// name.
CommitOutcome commitGainsField(RunState& s, std::string_view control, std::string_view typed);
std::string gainsFieldText(const RunState& s, std::string_view control);
std::vector<std::string> gainsFieldNames();

}  // namespace zarp
