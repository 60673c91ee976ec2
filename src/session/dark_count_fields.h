#pragma once
// The fields of the SiPM dark-count calculator: one table of rules over the program state.

#include <string>
#include <string_view>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// eTotalRate (dark counts per PM and second) and eTime (integration time): a number of at least 0;
// anything else becomes "0" with its message (reset). A changed text makes the results stale and,
// for SiPMs, the LRFs not ready.
CommitOutcome commitDarkCountField(RunState& s, std::string_view control, std::string_view typed);

// "Copy": the calculated probability (3 significant digits) into edarkCountProbability through the
// main window's rule. Returns the message of that rule, if any.
std::string CopyDarkCountProbability(RunState& s, const std::string& probabilityText);

}  // namespace zarp
