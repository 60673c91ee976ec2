#pragma once
// The commit of an edited value: parse the typed text, apply the field's range rule and the
// cross-field rules, store it in RunSettings and say what the window must do next. The main window's
// fields are one table here; other windows declare tables of their own with the same FieldRule.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_state.h"

namespace zarp {

struct CommitOutcome {
    bool known = true;             // false: no such field
    bool accepted = false;         // a value (possibly corrected) was stored
    bool changed = false;          // the stored value differs from the previous one
    bool reset = false;            // the entry was refused and the field set to its stated value
    std::string text;              // what the field shows afterwards
    std::string message;           // modal message to show, empty for none
    bool redrawDetector = false;   // geometry or array changed: redraw the detector view
    bool geometryChanged = false;  // gas-cell planes changed: redraw the schematic
};

// ---- rule tables ----------------------------------------------------------------------------------
// Every window declares its edit fields as a table of FieldRule; commitWithRules walks it. The order
// of one commit: parse (integer or real); unreadable text gives `bad` and restores the old value, or
// sets `badText`; a value outside (above, atMost] gives `outside` and sets `badText` (or restores);
// the silent clamp [lo, hi]; the field's own check; store; `after`; then InvalidateResults when the
// value changed (unless kFieldNoInvalidate, or `invalidateIf` says no) and never during start-up.

// The value on its way through a rule.
struct FieldValue {
    double v = 0;                // parsed (and possibly corrected) value
    std::string text;            // text of a real field
    bool textFromValue = false;  // rewrite the text of a real field from v
};

// Range or cross-field rule after parsing. Returns false to reject the entry: the old value is
// restored and the outcome's message shown.
using FieldCheck = bool (*)(RunState&, FieldValue&, CommitOutcome&);

enum FieldEffect : unsigned {
    kFieldNone = 0,
    kFieldRedraw = 1,        // redraw the detector view
    kFieldGeometry = 2,      // redraw the schematic
    kFieldNoInvalidate = 4,  // a change leaves the results valid
};

inline constexpr double kNoFieldLimit = std::numeric_limits<double>::infinity();

struct FieldRule {
    const char* name;
    int32_t& (*iref)(RunSettings&) = nullptr;    // integer field, or
    TextValue& (*tref)(RunSettings&) = nullptr;  // real edit field
    const char* bad = nullptr;                   // message for unreadable text; nullptr: none
    double lo = 1, hi = 0;                       // silent clamp; lo > hi: none
    FieldCheck check = nullptr;
    unsigned effects = kFieldNone;
    const char* badText = nullptr;  // unreadable (or outside) text sets this instead of restoring
    const char* outside = nullptr;  // message for a value not in (above, atMost]; nullptr: no limit
    double above = -kNoFieldLimit, atMost = kNoFieldLimit;
    bool (*invalidateIf)(const RunState&) = nullptr;  // a change makes results stale only if true
    void (*after)(RunState&, std::string_view control) = nullptr;  // after storing, before the text
};

// Accessors of a setting for a table entry: ZARP_FIELD_INT(alg.iAreaStep), ZARP_FIELD_TEXT(calc.iW).
#define ZARP_FIELD_INT(path) [](::zarp::RunSettings& r) -> int32_t& { return r.path; }
#define ZARP_FIELD_TEXT(path) [](::zarp::RunSettings& r) -> ::zarp::TextValue& { return r.path; }

const FieldRule* findFieldRule(const std::vector<FieldRule>& rules, std::string_view control);
// One commit by one rule. Leaves EditPending and the LRF flags to the window's own commit.
CommitOutcome commitRule(RunState& s, const FieldRule& rule, std::string_view typed);
// The commit of `control` by its entry in `rules`; known = false when it has none.
CommitOutcome commitWithRules(RunState& s, const std::vector<FieldRule>& rules, std::string_view control,
                              std::string_view typed);
// The text a field of a table shows for its current setting.
std::string ruleFieldText(const RunState& s, const FieldRule& rule);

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
