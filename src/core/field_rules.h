#pragma once
// The commit of an edited main-window value: parse the typed text, apply the field's range rule and
// the cross-field rules, store it in RunSettings and say what the window must do next.

#include <string>
#include <string_view>
#include <vector>

#include "core/run_state.h"

namespace zarp {

struct CommitOutcome {
    bool known = true;        // false: no such field
    bool accepted = false;    // a value (possibly corrected) was stored
    bool changed = false;     // the stored value differs from the previous one
    std::string text;         // what the field shows afterwards
    std::string message;      // modal message to show, empty for none
    bool redrawDetector = false;   // geometry or array changed: redraw the detector view
    bool geometryChanged = false;  // gas-cell planes changed: redraw the schematic
};

// Commits `typed` into the field named `control` ("iNN", "eEffDP", ...). Shows nothing itself: the
// caller shows `message` and puts `text` back into the field. Calls InvalidateResults when a value
// changed, except during start-up.
CommitOutcome commitField(RunState& s, std::string_view control, std::string_view typed);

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
const std::vector<std::string>& choiceControls();

// Enabled state of main-window controls that follows from settings.
bool controlEnabled(const RunState& s, std::string_view control);

// cbGap may be changed only while the gap is exactly window plus MSGC-to-window distance.
bool gapEditable(const DetectorSettings& d);

// Pixel count and pixel size of a SiPM follow from the pixels per side and the active size.
void updateSipmPixels(DetectorSettings& d);

}  // namespace zarp
