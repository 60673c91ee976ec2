#pragma once
// The fields and check boxes of the "  Single event  " page: one table of rules over the program
// state, and what each box redraws.

#include <string>
#include <string_view>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// eEnScaleFactor: a number; unreadable text puts back the previous one. The factor only changes the
// log of the next analysis and the loaded-energy line of the plot.
CommitOutcome commitSingleEventField(RunState& s, std::string_view control, std::string_view typed);
std::string singleEventFieldText(const RunState& s, std::string_view control);

// What a click on a box of the page asks for afterwards.
enum class SingleEventRedo { Nothing, Refresh, Indication };

// cbApplyScaler and cbShowPMTsignals (a click refreshes), cbScaleEnergy; the energy boxes cbEnML,
// cbEnLSN, cbEnLST exclude each other, and so do the six map boxes cbProbML, cbProbLSN, cbProbLST,
// cbChiML, cbChiLSN, cbChiLST across their two groups (a click redraws the indication). Unknown names
// do nothing.
SingleEventRedo setSingleEventBox(RunState& s, std::string_view name, bool on);
// Whether a box of the page is checked.
bool singleEventBox(const RunState& s, std::string_view name);

}  // namespace zarp
