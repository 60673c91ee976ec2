#pragma once
// The fields of the event filters (spatial-filter, energy and chi-square tabs of the experimental-data
// page): one table of rules over the program state.

#include <string>
#include <string_view>
#include <vector>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// iSpFilterCoG, iSpFilterML (integers in their spin edit's range; otherwise "20000" with its message),
// eMinEnergy, emaxEnergy (numbers of at least 0), eMinErrorFilter, eMaxErrorFilter (numbers). An entry
// that changes which events pass an active filter reports Change::ProcessedData.
CommitOutcome commitFilterField(RunState& s, std::string_view control, std::string_view typed);

// The names of the table, in its order.
std::vector<std::string> filterFieldNames();
// The text the field shows for the current setting.
std::string filterFieldText(const RunState& s, std::string_view control);

}  // namespace zarp
