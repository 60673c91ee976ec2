/*
 * Serves the two numeric fields and the mode list of the distortion window. A single static rule
 * table drives the commit, the displayed text and the list of names, so a field entered there
 * shows up in all three. The mode choice goes its own way, because it may have to warn about the
 * grid step and to mark results stale. What it stores decides in turn whether the event count
 * field is enabled.
 */
#include "session/area_scan_fields.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

constexpr const char* kBadOffset = "Invalid input in Offset. Resetting!";

// The spin boxes of the window: an entry outside the range lands on its nearer end.
const std::vector<Rule>& distortionRules() {
    // Built on the first call and kept for the whole run, so the rule pointers that the lookups
    // return stay valid. Each rule only says where its number lives in RunState; the state itself
    // comes in with every call.
    static const std::vector<Rule> rules = {
        {.name = "seAreaCross",
         .iref = ZARP_FIELD_INT(RunState, settings.dc.seAreaCross),
         .bad = kBadOffset,
         .lo = 100,
         .hi = 10000000,
         .changes = Change::Settings,
         .keepsResults = true},
        {.name = "seCrossEvents",
         .iref = ZARP_FIELD_INT(RunState, settings.dc.seCrossEvents),
         .bad = kBadOffset,
         .lo = 1,
         .hi = 100000000,
         .changes = Change::Settings,
         .keepsResults = true},
    };
    return rules;
}

}  // namespace

CommitOutcome commitDistortionField(RunState& s, std::string_view control, std::string_view typed) {
    return commitWithRules(s, distortionRules(), control, typed);
}

std::string distortionFieldText(const RunState& s, std::string_view control) {
    // A name without a rule gives an empty text rather than an error.
    const Rule* r = findRule(distortionRules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

const std::vector<std::string>& distortionFields() {
    static const std::vector<std::string> names = ruleNames(distortionRules());
    return names;
}

CommitOutcome chooseAreaDistMode(RunState& s, int item) {
    CommitOutcome o;
    // Refused before anything is written: the caller gets accepted false and the stored mode is
    // untouched.
    if (item != kUseGridNodes && item != kAdditionalSteps) return o;
    int& mode = s.settings.dc.lbAreaDist;
    o.accepted = true;
    // Has to be compared before the store below, since mode is a reference to the setting itself.
    o.changed = mode != item;
    o.value = item;
    o.text = std::to_string(item);
    mode = item;
    o.changes = Change::Settings;
    // Neighbours more than a millimetre apart see a stretch averaged over a cell much wider than the
    // light spread changes over.
    if (item == kUseGridNodes && s.settings.sim.iAreaStep > 1000)
        o.message = "Large grid step! \"Additional steps\" mode is strongly recommended!";
    // With correction on and start-up over, going from item 0 to item 1 reports Settings and
    // Results. Choosing item 1 again reports Settings alone and leaves the results valid.
    if (o.changed && s.settings.sim.cbApplyDistortionCorrection && !s.flags.StartingUp) {
        InvalidateResults(s);
        o.changes |= Change::Results;
    }
    return o;
}

bool crossEventsEnabled(const RunState& s) {
    return s.settings.dc.lbAreaDist == kAdditionalSteps;
}

const std::vector<std::string>& distortionDefinition() {
    // Example for the first formula: with L = 500 um and mean positions of +400 and -400, Kx =
    // 1000 / 800 = 1.25, so a compressed image gives a factor above 1.
    static const std::vector<std::string> lines = {
        "Distortion correction factor is calculated for a given location\r\n",
        "as the ratio of the true distance between two source positions on either side of it",
        "to the distance between their mean reconstructed positions:",
        "     Kx = 2 L / | <x+> - <x-> |",
        "where <x+> and <x-> are the mean reconstructed x coordinates for sources at x + L and x - L",
        "(the offset L and its own events in \"Additional steps\" mode, the neighbouring grid nodes "
        "otherwise);",
        "Ky likewise in y.",
        "The corrected resolution is FWHMx = 2.3548 Kx Sigma_x, where Sigma_x",
        "is the standard deviation of a set of reconstructed x coordinates for this (central!) location",
    };
    return lines;
}

}  // namespace zarp
