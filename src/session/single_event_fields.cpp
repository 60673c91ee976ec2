/*
 * Links the control names of the page to s.singleEvent: the text field goes through a rule table,
 * the boxes are matched by name. Setting a box changes only the state and returns what the caller
 * has to redo. The energy boxes and the map boxes are each stored as one choice, so checking one
 * box unchecks the others of its group without further code.
 */
#include "session/single_event_fields.h"

#include <vector>

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

const std::vector<Rule>& singleEventRules() {
    static const std::vector<Rule> rules = {
        {.name = "eEnScaleFactor",
         .tref = ZARP_FIELD_TEXT(RunState, singleEvent.eEnScaleFactor),
         .keepsResults = true},
    };
    return rules;
}

struct MapBox {
    const char* name;
    SingleMapChoice choice;
};
// The setter and the getter both search this table, so a new map box needs only a row here.
constexpr MapBox kMapBoxes[] = {
    {"cbProbML", {kSingleMl, SingleMapKind::Probability}},
    {"cbProbLSN", {kSingleLsMl, SingleMapKind::Probability}},
    {"cbProbLST", {kSingleLsFit, SingleMapKind::Probability}},
    {"cbChiML", {kSingleMl, SingleMapKind::ChiSquare}},
    {"cbChiLSN", {kSingleLsMl, SingleMapKind::ChiSquare}},
    {"cbChiLST", {kSingleLsFit, SingleMapKind::ChiSquare}},
};
// The position is the method number that is stored in energyPlot.
constexpr const char* kEnergyBoxes[kSingleMethods] = {"cbEnML", "cbEnLSN", "cbEnLST"};

}  // namespace

CommitOutcome commitSingleEventField(RunState& s, std::string_view control, std::string_view typed) {
    return commitWithRules(s, singleEventRules(), control, typed);
}

// A control without a rule gives an empty text.
std::string singleEventFieldText(const RunState& s, std::string_view control) {
    const Rule* r = findRule(singleEventRules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

SingleEventRedo setSingleEventBox(RunState& s, std::string_view name, bool on) {
    SingleEventState& se = s.singleEvent;
    if (name == "cbApplyScaler") {
        se.cbApplyScaler = on;
        return SingleEventRedo::Refresh;
    }
    if (name == "cbShowPMTsignals") {
        se.cbShowPMTsignals = on;
        return SingleEventRedo::Refresh;
    }
    if (name == "cbScaleEnergy") {
        se.cbScaleEnergy = on;
        return SingleEventRedo::Nothing;
    }
    // Unchecking clears the choice only if this box holds it. With energyPlot at 1, switching
    // cbEnML off leaves 1, while switching cbEnLSN off gives -1, which draws no energy plot.
    for (int m = 0; m < kSingleMethods; ++m) {
        if (name != kEnergyBoxes[m]) continue;
        if (on)
            se.energyPlot = m;
        else if (se.energyPlot == m)
            se.energyPlot = -1;
        return SingleEventRedo::Indication;
    }
    for (const MapBox& b : kMapBoxes) {
        if (name != b.name) continue;
        // Replaces a choice from either map group, since method and kind are stored together.
        if (on)
            se.map = b.choice;
        else if (se.map == b.choice)
            se.map = {};
        return SingleEventRedo::Indication;
    }
    return SingleEventRedo::Nothing;
}

bool singleEventBox(const RunState& s, std::string_view name) {
    const SingleEventState& se = s.singleEvent;
    if (name == "cbApplyScaler") return se.cbApplyScaler;
    if (name == "cbShowPMTsignals") return se.cbShowPMTsignals;
    if (name == "cbScaleEnergy") return se.cbScaleEnergy;
    for (int m = 0; m < kSingleMethods; ++m)
        if (name == kEnergyBoxes[m]) return se.energyPlot == m;
    for (const MapBox& b : kMapBoxes)
        if (name == b.name) return se.map == b.choice;
    return false;
}

}  // namespace zarp
