#pragma once
// The fields and boxes of the signal conditioning on the experimental-data page (tabs "   Cut-offs   ",
// "   Gains   " and the conversion group of "   Energy   "): one table of rules over the program
// state, and the boxes with the settings they couple to.

#include <string>
#include <string_view>
#include <vector>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// Commits `typed` into iPMTNum, eCutOff, eMinSum, eMaxSum, eScaler, iNumPMTforEnergy,
// iEnergyGoodRadius, iPMTNgain or eGain. A change that alters which events pass or how they are
// weighted makes the processed events stale (Change::ProcessedData with Change::Results; the
// processed data are reset here). Moving to another PM shows its cut-off or gain; the cut-off of a
// PM moved to asks for its signal distribution (Change::SignalDistribution); a cut-off or sum limit
// the graph shows redraws the graph.
CommitOutcome commitConditioningField(RunState& s, std::string_view control, std::string_view typed);

// The text a field shows for its current setting.
std::string conditioningFieldText(const RunState& s, std::string_view control);
// Every field commitConditioningField knows, in the order of the tabs.
const std::vector<std::string>& conditioningFields();
bool isConditioningRealField(std::string_view control);

// The boxes: cbEnableCutOffs, cbSumCutOffs, cbCorrSUMCutOffByGain, cbIncludePassive, lbZeroBehavior,
// cbDoNorm, cbUseEstimatedGains, cbAutoincGains, cbShowGains, cbShowSimGains. known = false for any
// other control. The outcome's message is shown by the window.
CommitOutcome setConditioningChoice(RunState& s, std::string_view control, int value);
int conditioningChoiceValue(const RunState& s, std::string_view control);
const std::vector<std::string>& conditioningChoices();

// Enabled states of the tabs' controls that follow from settings: cbCorrSUMCutOffByGain and the
// group "Set relative gains" (iPMTNgain, eGain, cbAutoincGains) follow the estimated gains; the label
// lGainWarning is shown with them; bShowHitsStat, cbShowSimGains and bSetGainFactAsMC follow what the
// loads made usable (ExpDataView). Controls not named here are enabled.
bool conditioningControlEnabled(const RunState& s, std::string_view control);

// The cut-off of PM iPMTNum and the gain of PM iPMTNgain into their fields, as a move to those PMs
// shows them.
void showConditioningPms(RunState& s);

}  // namespace zarp
