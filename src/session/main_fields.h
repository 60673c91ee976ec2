#pragma once
// The main window's fields, check boxes and combo boxes: one table of rules each, over the whole
// program state (the couplings reach the PM array, the generators and the LRF state).

#include <string>
#include <string_view>
#include <vector>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// Commits `typed` into the field named `control` ("iNN", "eEffDP", ...). Shows nothing itself: the
// caller shows `message` and puts `text` back into the field. Calls InvalidateResults when a value
// changed, except during start-up.
CommitOutcome commitField(RunState& s, std::string_view control, std::string_view typed);

// The commit of a field typed into the main window: commitField, then what the window's edits also
// change: the PM array of an array setting, and the expected photoelectrons when they are compared.
CommitOutcome commitMainWindowField(RunState& s, std::string_view control, std::string_view typed);

// The text a field shows for its current setting.
std::string fieldText(const RunState& s, std::string_view control);

// Every field that commitField knows, in the order of the main window.
const std::vector<std::string>& committableFields();

// Numeric key filter: integer fields take digits and signs, real fields also "." and exponents.
bool isRealField(std::string_view control);
bool acceptsKey(std::string_view control, char key);

// Check boxes, combo and list boxes of the main window: stores the choice and applies the rules that
// couple it to other settings. Returns false for an unknown control.
bool setChoice(RunState& s, std::string_view control, int value);
int choiceValue(const RunState& s, std::string_view control);
// What the window shows of a choice: its value, or off for an option whose code is not built yet.
int shownChoiceValue(const RunState& s, std::string_view control);
const std::vector<std::string>& choiceControls();

// A choice made in the main window: setChoice (the method through SelectMethod), then what the
// window's choices also change: the PM array of an array setting, the angular response switched.
// The outcome has the method's message; Change::Lrf when the method switched the LRF to 1D (the
// algorithms window shows it).
CommitOutcome setMainWindowChoice(RunState& s, std::string_view control, int value);

// The expected photoelectrons under the PM centres ("Show expected photo-electrons") for the source
// position and the active PMs: from solid angles for PMTs, from the LRF for SiPMs. `generateLrf`:
// a SiPM LRF that is not ready is generated first (as when the box is checked); otherwise SiPMs show
// none until there is one.
void showExpectedPhotoelectrons(RunState& s, bool generateLrf);

// Enabled state of main-window controls that follows from settings.
bool controlEnabled(const RunState& s, std::string_view control);

// ---- choice of method -------------------------------------------------------------------------
struct MethodChoice {
    std::string message;  // shown by the window
    bool openAlgWindow = false;
};
// Selects the method for simulations. Least Squares in 2D mode switches the LRF to 1D with a message
// and opens the algorithms window; any other method than Stretched CoG unchecks cbAutomaticStrech.
MethodChoice SelectMethod(RunState& s, int method);

}  // namespace zarp
