#pragma once
// The fields, check boxes and file commands of the optics window: one table of rules for the edit
// fields over the program state, and the exclusive choices of spectrum, PM, output window, drift grid
// and waveshifter. Every change rebuilds the wavelength tables and makes the LRFs not ready.

#include <string>
#include <string_view>
#include <vector>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// eRefrIndex, eFixedWTr, eGridNormTransm, eWSHmolarConc, eGMol, eWSHeffThick, eFluorQY.
CommitOutcome commitOpticsField(RunState& s, std::string_view control, std::string_view typed);
std::string opticsFieldText(const RunState& s, std::string_view control);
const std::vector<std::string>& opticsFields();

// A check box of the window clicked to `checked`. Boxes of a group where exactly one is checked
// cannot be cleared by a click; a box that needs a data file asks for one (open dialog) when none is
// loaded and stays clear when the dialog is cancelled or the file refused. The outcome's message is
// to be shown; value says whether the box is checked afterwards.
CommitOutcome setOpticsChoice(RunState& s, std::string_view control, bool checked);
bool opticsChoice(const RunState& s, std::string_view control);
const std::vector<std::string>& opticsChoices();

// The file commands: "bLoadCustomSpectrum", "bLoadCustomQE", "bLoadRefrIndex", "bLoadAbsorption",
// "bLoadWSHemission", "bLoadConvEff", "bLoadWSHabsCoeff": the open dialog, then the file's loader.
CommitOutcome loadOpticsFile(RunState& s, std::string_view command);

}  // namespace zarp
