/*
 * Holds the rules for the detector view's own fields and commits typed text through them. The
 * shared rule code checks and stores a value; zoom, rotation and screen bins then need a further
 * step so that the rest of the view state agrees with the field. The rotation is kept twice, as
 * the text shown and as a number, and both have to change together.
 */
#include "session/detector_view_fields.h"

#include <cmath>

#include "view/detector_view_actions.h"
#include "view/detector_view_geometry.h"
#include "view/detector_view_tools.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

constexpr const char* kAngleError = "Error in angle input value";

// The rotation is kept as typed unless it had to be brought back into a half turn either way.
bool checkAngle(RunState& s, FieldValue& v, CommitOutcome& o) {
    // Always accepts: an unsuitable angle is replaced by the value and text validateAngle returns,
    // with its message. The rule itself stores only the text, so the number is written to iAngle
    // here.
    const AngleInput a = validateAngle(v.text);
    if (!a.message.empty()) o.message = a.message;
    v.v = a.value;
    v.text = a.text;
    s.detView.iAngle = a.value;
    return true;
}

void screenBinsAfter(RunState& s, std::string_view) {
    // The rule has already stored the number; passing it through setScreenBins lets the view state
    // that depends on it follow.
    setScreenBins(s.detView, s.detView.iScreenBins);
}

// Nothing here reaches a simulation: the view redraws itself.
const std::vector<Rule>& detectorViewRules() {
    static const std::vector<Rule> rules = {
        {.name = "seMagni",
         .iref = ZARP_FIELD_INT(RunState, detView.seMagni),
         .lo = kMinMagni,
         .hi = kMaxMagni,
         .badText = "10",
         .keepsResults = true},
        {.name = "iScreenBins",
         .iref = ZARP_FIELD_INT(RunState, detView.iScreenBins),
         .bad = "Invalid input in # of bins. Setting to 1",
         .lo = 1,
         .hi = 10000,
         .badText = "1",
         .after = screenBinsAfter,
         .keepsResults = true},
        {.name = "iAngle",
         .bad = kAngleError,
         .check = checkAngle,
         .badText = "0",
         .keepsResults = true,
         .sref = ZARP_FIELD_STRING(RunState, detView.iAngleText)},
        {.name = "iBins",
         .iref = ZARP_FIELD_INT(RunState, detView.iBins),
         .bad = "Invalid input in # of bins. Setting to 100",
         .lo = 1,
         .hi = 1000,
         .badText = "100",
         .keepsResults = true},
    };
    return rules;
}

}  // namespace

CommitOutcome commitDetectorViewField(RunState& s, std::string_view control, std::string_view typed) {
    DetectorViewState& v = s.detView;
    const int zoomBefore = v.seMagni;
    CommitOutcome o = commitWithRules(s, detectorViewRules(), control, typed);
    // A refused entry stops here, before the zoom or the angle is touched.
    if (!o.accepted) return o;
    if (control == "seMagni") {
        // The pan follows the zoom from the value before.
        const int z = v.seMagni;
        // The commit has already overwritten the zoom, so the old value is put back for applyMagni
        // to start from. Going from 10 to 12, z is 12, seMagni returns to 10, and applyMagni makes
        // the move to 12.
        v.seMagni = zoomBefore;
        applyMagni(v, z);
    } else if (control == "iAngle" && o.reset) {
        // A reset puts "0" in the text; the number is zeroed to match, or the view could stay
        // turned at the old angle.
        v.iAngle = 0.0;
    }
    return o;
}

std::string detectorViewFieldText(const RunState& s, std::string_view control) {
    const Rule* r = findRule(detectorViewRules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

const std::vector<std::string>& detectorViewFields() {
    static const std::vector<std::string> names = ruleNames(detectorViewRules());
    return names;
}

}  // namespace zarp
