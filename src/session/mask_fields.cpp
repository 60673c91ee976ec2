/*
 * Turns typed text, box choices, pointer drags and wheel notches of the mask window into changes
 * of the program state. The drag and wheel handlers write their new numbers as text and pass them
 * to commitMaskField, so the limits and messages of the rule table hold for them too. A changed
 * centre, scale or angle then places the picture again, which drops the events generated through
 * the old placement. A drag keeps its starting point in s.maskRun: a press must set it before
 * moves have an effect, and the release ends it.
 */
#include "session/mask_fields.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/text_format.h"
#include "session/field_commit.h"
#include "session/mask_run_commands.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

const char* const kBadBinning = "Invalid input in the binning of the mask events. Resetting!";

// Runs as the check of eMaskAngle and rejects nothing. Angles strictly between -360 and 360 keep
// the text as typed, so -90 stays -90. Beyond that the value and its text are replaced together,
// so that the field shows the number that is stored.
bool reduceAngle(RunState&, FieldValue& v, CommitOutcome&) {
    if (v.v >= 360.0 || v.v <= -360.0) {
        v.v = ReducedMaskAngle(v.v);
        v.text = formatGeneral(v.v, 4);
    }
    return true;
}

// The table is built on the first call and shared by later ones. Rules marked keepsResults
// describe only what gets saved.
const std::vector<Rule>& maskRules() {
    static const std::vector<Rule> rules = {
        {.name = "iMicronsPerPix",
         .iref = ZARP_FIELD_INT(RunState, settings.mask.iMicronsPerPix),
         .bad = "Invalid input in Microns per Pixel. Resetting!",
         .lo = 1,
         .hi = 40000,
         .changes = Change::DetectorView},
        {.name = "eMaskAngle",
         .tref = ZARP_FIELD_TEXT(RunState, settings.mask.eMaskAngle),
         .bad = "Ivalid input in mask rotation angle. Resetting to 0",
         .check = reduceAngle,
         .changes = Change::DetectorView,
         .badText = "0"},
        {.name = "iMaskX",
         .iref = ZARP_FIELD_INT(RunState, settings.mask.iMaskX),
         .bad = "Invalid input in Mask top X. Resetting!",
         .lo = -1000000,
         .hi = 1000000,
         .changes = Change::DetectorView},
        {.name = "iMaskY",
         .iref = ZARP_FIELD_INT(RunState, settings.mask.iMaskY),
         .bad = "Invalid input in Mask top Y. Resetting!",
         .lo = -1000000,
         .hi = 1000000,
         .changes = Change::DetectorView},
        // The bounds and the bin of "Bin and save": what a saved file covers, not what a run does.
        {.name = "iAXfrom",
         .iref = ZARP_FIELD_INT(RunState, settings.sim.iAXfrom),
         .bad = kBadBinning,
         .keepsResults = true},
        {.name = "iAYfrom",
         .iref = ZARP_FIELD_INT(RunState, settings.sim.iAYfrom),
         .bad = kBadBinning,
         .keepsResults = true},
        {.name = "iAXto",
         .iref = ZARP_FIELD_INT(RunState, settings.sim.iAXto),
         .bad = kBadBinning,
         .keepsResults = true},
        {.name = "iAYto",
         .iref = ZARP_FIELD_INT(RunState, settings.sim.iAYto),
         .bad = kBadBinning,
         .keepsResults = true},
        {.name = "eMaskBinSave",
         .tref = ZARP_FIELD_TEXT(RunState, settings.sim.eMaskBinSave),
         .bad = kBadBinning,
         .keepsResults = true,
         .atLeast = 0,
         .belowMessage = kBadBinning},
    };
    return rules;
}

// The binning fields share the rule table but must stay out of this list: placing the mask clears
// the generated events, so a new bound for "Bin and save" would destroy the very events it is
// meant to select.
bool placesMask(std::string_view control) {
    return control == "iMicronsPerPix" || control == "eMaskAngle" || control == "iMaskX" ||
           control == "iMaskY";
}

}  // namespace

CommitOutcome commitMaskField(RunState& s, std::string_view control, std::string_view typed,
                              const SimulationHooks& hooks) {
    CommitOutcome o = commitWithRules(s, maskRules(), control, typed);
    // An unknown control leaves here, before any result is settled or the mask is touched.
    if (!o.known) return o;
    // Results of a simulation no longer match the moved mask; loaded data keep theirs.
    if (!s.flags.SimulationMode)
        o.changes = Changes(static_cast<Change>(o.changes.bits() & ~static_cast<uint32_t>(Change::Results)));
    // Has to come after the Results bit is masked out above, because it acts on the outcome it is
    // handed.
    settleResults(s, o);
    // With no picture in memory there is nothing to place. The new setting is kept and is used
    // when EnsureMaskPicture reads the file.
    if (o.changed && placesMask(control) && !s.mask.image.empty()) {
        PlaceMaskCommand(s, hooks);
        o.changes |= Change::DetectorView | Change::Settings;
    }
    return o;
}

// The two real fields return their stored text, which keeps the digits as entered or reduced,
// while integers are formatted from the value. An unknown control gives an empty string.
std::string maskFieldText(const RunState& s, std::string_view control) {
    const MaskSettings& m = s.settings.mask;
    if (control == "iMicronsPerPix") return std::to_string(m.iMicronsPerPix);
    if (control == "eMaskAngle") return m.eMaskAngle.text;
    if (control == "iMaskX") return std::to_string(m.iMaskX);
    if (control == "iMaskY") return std::to_string(m.iMaskY);
    const SimulationSettings& sim = s.settings.sim;
    if (control == "iAXfrom") return std::to_string(sim.iAXfrom);
    if (control == "iAYfrom") return std::to_string(sim.iAYfrom);
    if (control == "iAXto") return std::to_string(sim.iAXto);
    if (control == "iAYto") return std::to_string(sim.iAYto);
    if (control == "eMaskBinSave") return sim.eMaskBinSave.text;
    return {};
}

Changes setMaskChoice(RunState& s, std::string_view control, int value, const SimulationHooks& hooks) {
    MaskSettings& m = s.settings.mask;
    if (control == "cbOutsideTransp") {
        const bool v = value != 0;
        // Ticking the box to the state it already has must end here, or placing the mask again
        // would discard the events for nothing.
        if (v == m.cbOutsideTransp) return {};
        m.cbOutsideTransp = v;
        if (s.flags.SimulationMode) InvalidateResults(s);
        if (!s.mask.image.empty()) PlaceMaskCommand(s, hooks);
        return Change::DetectorView | Change::Settings | Change::Results;
    }
    if (control == "cbMaskShowType") {
        // Out-of-range choices go to the nearest end: 7 is stored as 3 and -1 as 0.
        m.cbMaskShowType = std::clamp(value, 0, 3);
        return Change::DetectorView;
    }
    if (control == "cbShowContour") {
        m.cbShowContour = value != 0;
        return Change::DetectorView;
    }
    return {};
}

int maskChoice(const RunState& s, std::string_view control) {
    const MaskSettings& m = s.settings.mask;
    if (control == "cbOutsideTransp") return m.cbOutsideTransp;
    if (control == "cbMaskShowType") return m.cbMaskShowType;
    if (control == "cbShowContour") return m.cbShowContour;
    return 0;
}

// Cycles through 0..3: after 2 comes 3, and 3 gives 4 % 4 = 0.
int nextMaskShowType(int type) {
    return (type + 1) % 4;
}

bool maskControlEnabled(const RunState& s, std::string_view control) {
    if (control == "iMaskX" || control == "iMaskY" || control == "iMicronsPerPix")
        return s.settings.mask.MaskLoaded;
    // The angle is not tied to a loaded mask, and unknown names count as enabled too.
    return true;
}

// Sets drag to 0 for no grip, 1 for moving and 2 for rotating, and records where the pointer,
// centre and angle were. MaskPointerMove works from these starting values.
bool MaskPointerPress(RunState& s, double x, double y, double reach) {
    MaskRunState& mr = s.maskRun;
    mr.drag = 0;
    if (!s.settings.mask.MaskLoaded) return false;
    const MaskBox& b = s.mask.box;
    const MaskSettings& m = s.settings.mask;
    const double corners[4][2] = {{double(b.xmin), double(b.ymin)},
                                  {double(b.xmax), double(b.ymin)},
                                  {double(b.xmax), double(b.ymax)},
                                  {double(b.xmin), double(b.ymax)}};
    // Corners are tested before the inside, so a press that fits both rotates. With a corner at
    // (0, 0) and a reach of 500, a press at (300, 400) is exactly 500 away and still counts.
    for (const auto& c : corners)
        if (std::hypot(x - c[0], y - c[1]) <= reach) mr.drag = 2;
    if (mr.drag == 0 && x >= b.xmin && x <= b.xmax && y >= b.ymin && y <= b.ymax) mr.drag = 1;
    mr.dragX = x;
    mr.dragY = y;
    mr.dragCentreX = m.iMaskX;
    mr.dragCentreY = m.iMaskY;
    mr.dragAngle = m.eMaskAngle.value;
    return mr.drag != 0;
}

Changes MaskPointerMove(RunState& s, double x, double y, const SimulationHooks& hooks) {
    MaskRunState& mr = s.maskRun;
    Changes c;
    if (mr.drag == 1) {
        // The shift is taken from the press and not from the previous move, so rounding does not
        // add up. A centre of 1000 pressed at 200 and dragged to 350.4 becomes 1000 + 150 = 1150.
        const int64_t nx = mr.dragCentreX + roundToInt(x - mr.dragX);
        const int64_t ny = mr.dragCentreY + roundToInt(y - mr.dragY);
        c |= commitMaskField(s, "iMaskX", std::to_string(nx), hooks).changes;
        c |= commitMaskField(s, "iMaskY", std::to_string(ny), hooks).changes;
    } else if (mr.drag == 2) {
        // The turn of the pointer about the centre; Y runs downwards on the view, so a positive
        // turn is clockwise there, as the rotation of the picture is.
        const double cx = mr.dragCentreX, cy = mr.dragCentreY;
        // The difference can jump by a full turn where atan2 passes from 180 to -180 degrees:
        // going from 170 to -170 gives -340 instead of 20, which is the same orientation.
        const double turn = std::atan2(y - cy, x - cx) - std::atan2(mr.dragY - cy, mr.dragX - cx);
        // Rounded to tenths of a degree: 30 degrees plus a turn of 0.2 rad is 41.459, stored as
        // 41.5. Four significant digits are enough to keep the tenth of a three-digit angle.
        const double angle = roundHalfEven((mr.dragAngle + turn * 180.0 / kPi) * 10.0) / 10.0;
        c |= commitMaskField(s, "eMaskAngle", formatGeneral(angle, 4), hooks).changes;
    }
    return c;
}

void MaskPointerRelease(RunState& s) {
    s.maskRun.drag = 0;
}

Changes MaskWheel(RunState& s, int notches, bool control, bool shift, const SimulationHooks& hooks) {
    if (!s.settings.mask.MaskLoaded || notches == 0) return {};
    // The sign of notches gives the direction, so -3 notches with Control make a step of -6.
    const int step = (control ? 2 : 1) * notches;
    const MaskSettings& m = s.settings.mask;
    if (shift)
        return commitMaskField(s, "eMaskAngle", formatGeneral(m.eMaskAngle.value + step, 4), hooks).changes;
    // Stepping down from 1 produces the text "0", which is below the rule's lower limit, so the
    // table handles it like typed input.
    return commitMaskField(s, "iMicronsPerPix", std::to_string(m.iMicronsPerPix + step), hooks).changes;
}

}  // namespace zarp
