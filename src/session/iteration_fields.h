#pragma once
// The fields of the "     Adaptive algorithms     " tab: one table of rules over the program state,
// and its check boxes.

#include <string>
#include <string_view>
#include <vector>

#include "core/changes.h"
#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// iNumIter, iAdjPoints, eWeightFrommax, iWeightMinimum, iAdjPoints2, iWeightReplacementLeft,
// iWeightReplacementRight, eGOmin, eGOmax, iSigmaLimit.
CommitOutcome commitIterationField(RunState& s, std::string_view control, std::string_view typed);

std::vector<std::string> iterationFieldNames();
std::string iterationFieldText(const RunState& s, std::string_view control);

// The check boxes: cbDynamic and cbIgnoreDirectInput exclude each other, cbDetailedLogIter is the
// detailed log of data processing, cbDoGainFactorOptimization stays off with individual LRFs.
Changes setIterationCheck(RunState& s, std::string_view control, bool checked);
bool iterationCheck(const RunState& s, std::string_view control);

// Gain optimisation can be switched on with one LRF for all PMs only.
inline bool gainOptimisationEnabled(const RunState& s) {
    return !s.lrf.UseIndividual;
}

}  // namespace zarp
