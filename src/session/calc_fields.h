#pragma once
// The fields of the "Photons per neutron" window: one table of rules over the program state (every
// commit re-estimates the yield).

#include <string>
#include <string_view>
#include <vector>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// The six edit fields in the order of the window: Edit3, iW, iGain, eCollectionFactor, iPhEl,
// eSmearingPercent.
const std::vector<std::string>& calcFields();
std::string calcFieldText(const RunState& s, std::string_view control);

// Commits a typed value. A bad or out-of-range entry sets the field's stated value and gives its
// message. Every commit re-estimates the yield; a changed value marks results stale when smearing
// is on (only then does the window's content reach the simulation).
CommitOutcome commitCalcField(RunState& s, std::string_view control, std::string_view typed);

// "Accept": the estimated yield becomes the photons per neutron of the simulation (AcceptYield),
// with the staleness of the results and of the LRF, which is computed for that light.
CommitOutcome acceptYield(RunState& s);

// Typing into one of the fields: an edit is pending, and with smearing on the results are stale.
void calcTypingStarted(RunState& s);

// A close request commits the six fields in order (texts as shown, same order as calcFields()).
// The window may close only if none of them had to be reset.
struct CalcCloseOutcome {
    bool mayClose = true;
    std::vector<CommitOutcome> commits;  // one per field, in order
};
CalcCloseOutcome commitCalcFieldsForClose(RunState& s, const std::vector<std::string>& texts);

}  // namespace zarp
