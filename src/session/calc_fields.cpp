/*
 * Runs the edit fields of the yield window from one rule table. Typing marks an edit as pending; a
 * commit clears that mark, stores the typed or the stated value and estimates the yield anew.
 * Accepting then hands the estimate to the simulation, which can outdate the LRF as well as the
 * results. Closing the window sends every field through the same commit.
 */
#include "session/calc_fields.h"

#include "physics/photon_yield.h"
#include "session/field_commit.h"
#include "session/yield_commands.h"

namespace zarp {

namespace {

// The window's content reaches the simulation only through the smearing.
bool smearingOn(const RunState& s) {
    // Also handed to each rule as its invalidateIf condition, so commits and typing follow the
    // same test.
    return s.settings.sim.cbApplySmearingMain;
}

// Every factor of the chain must be positive (the collection factor at most 1): an unreadable or
// out-of-range entry sets the field's stated value with the message.
#define CALC_FIELD(control, badMessage, rangeMessage, stated, maximum)                                 \
    FieldRule<RunState> {                                                                              \
        .name = #control, .tref = ZARP_FIELD_TEXT(RunState, settings.calc.control), .bad = badMessage, \
        .changes = Change::Yield, .badText = stated, .outside = rangeMessage, .above = 0.0,            \
        .atMost = maximum, .invalidateIf = smearingOn                                                  \
    }

const std::vector<FieldRule<RunState>>& calcRules() {
    // The order matters: commitCalcFieldsForClose pairs the texts with these rules by index. The
    // lower limit is exclusive and the upper one inclusive, so a collection factor of 1 is
    // accepted, while 0 or 1.2 is set to 1 with the range message.
    static const std::vector<FieldRule<RunState>> rules = {
        CALC_FIELD(Edit3, "Invalid Energy per neutron. Setting to 764000",
                   "Energy per neutron should be greater than 0. Setting to 764000", "764000", kNoFieldLimit),
        CALC_FIELD(iW, "Invalid energy per ion pair. Setting to 33.4",
                   "Energy per ion pair should be greater than 0. Setting to 33.4", "33.4", kNoFieldLimit),
        CALC_FIELD(iGain, "Invalid Charge gain. Setting to 70",
                   "Charge gain should be greater than 0. Setting to 70", "70", kNoFieldLimit),
        CALC_FIELD(eCollectionFactor, "Invalid input in ph/el. Setting to 1",
                   "Collection factor should be greater than 0 and less_or_equal to 1. Setting to 1", "1",
                   1.0),
        CALC_FIELD(iPhEl, "Invalid input in ph/el. Setting to 0.1",
                   "ph/el value should be greater than 0. Setting to 0.1", "0.1", kNoFieldLimit),
        CALC_FIELD(eSmearingPercent, "Invalid Smearing. Setting to 18.6",
                   "Smearing should be greater than 0. Setting to 18.6", "18.6", kNoFieldLimit),
    };
    return rules;
}

#undef CALC_FIELD

}  // namespace

const std::vector<std::string>& calcFields() {
    static const std::vector<std::string> names = ruleNames(calcRules());
    return names;
}

std::string calcFieldText(const RunState& s, std::string_view control) {
    const FieldRule<RunState>* r = findRule(calcRules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

CommitOutcome commitCalcField(RunState& s, std::string_view control, std::string_view typed) {
    const FieldRule<RunState>* r = findRule(calcRules(), control);
    if (!r) {
        CommitOutcome o;
        // An unknown name leaves the pending edit and the yield alone.
        o.known = false;
        return o;
    }
    s.flags.EditPending = false;
    CommitOutcome o = commitRule(s, *r, typed);
    settleResults(s, o);
    // Runs after the commit so that the estimate uses the value now stored, and also when the
    // entry was reset or unchanged.
    EstimateYield(s);
    return o;
}

CommitOutcome acceptYield(RunState& s) {
    // Both snapshots must precede AcceptYield, which overwrites the photon number; settleResponse
    // needs the earlier LRF inputs to compare with.
    const LrfInputs before = lrfInputsOf(s);
    const int32_t old = s.settings.sim.iNE;
    AcceptYield(s);
    CommitOutcome o;
    o.accepted = true;
    o.value = s.settings.sim.iNE;
    o.changed = s.settings.sim.iNE != old;
    o.changes = Change::Settings | Change::Yield;
    settleResponse(s, before, o);
    return o;
}

void calcTypingStarted(RunState& s) {
    s.flags.EditPending = true;
    // Results go stale at the typing itself, before the new value is known or committed.
    if (smearingOn(s) && !s.flags.StartingUp) InvalidateResults(s);
}

CalcCloseOutcome commitCalcFieldsForClose(RunState& s, const std::vector<std::string>& texts) {
    CalcCloseOutcome out;
    const auto& names = calcFields();
    for (size_t i = 0; i < names.size(); ++i) {
        // A text missing from a short list is replaced by the field's current text, so that field
        // is committed with what it already holds.
        const std::string typed = i < texts.size() ? texts[i] : calcFieldText(s, names[i]);
        out.commits.push_back(commitCalcField(s, names[i], typed));
        // The loop goes on after a reset. If the third text is "0", the charge gain becomes 70 and
        // the window stays open, yet the three fields after it are still committed.
        if (out.commits.back().reset) out.mayClose = false;
    }
    return out;
}

}  // namespace zarp
