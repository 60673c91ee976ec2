/*
 * Connects the controls of the iteration settings, named by strings, with the run state. Numeric
 * and text fields go through a table of rules that serves committing, listing and reading back;
 * check boxes are handled by a pair of functions that compare the name directly. The setter also
 * keeps the boxes consistent with one another and with the LRF mode. A new box therefore needs a
 * branch in both functions, while a new field needs just an entry in the table.
 */
#include "session/iteration_fields.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

constexpr const char* kInvalid = "Invalid input!";
constexpr const char* kRangeMin = "Ivalid input in range minimum!";
constexpr const char* kRangeMax = "Ivalid input in range maximum!";

// The settings of the iterations are read when a run starts; nothing shown is made stale by them.
const std::vector<Rule>& iterationRules() {
    // Each rule binds its control either to an integer through iref or to a text value through
    // tref. They all report Change::Settings and set keepsResults, so a commit leaves processed
    // results standing; a new entry should carry both unless it affects results already shown.
    static const std::vector<Rule> rules = {
        {.name = "iNumIter",
         .iref = ZARP_FIELD_INT(RunState, settings.iter.iNumIter),
         .bad = kInvalid,
         .lo = 1,
         .hi = 1000,
         .changes = Change::Settings,
         .badText = "1",
         .keepsResults = true},
        {.name = "iAdjPoints",
         .iref = ZARP_FIELD_INT(RunState, settings.iter.iAdjPoints),
         .bad = kInvalid,
         .lo = 1,
         .hi = 100,
         .changes = Change::Settings,
         .badText = "1",
         .keepsResults = true},
        {.name = "eWeightFrommax",
         .tref = ZARP_FIELD_TEXT(RunState, settings.iter.eWeightFrommax),
         .bad = "Ivalid input!",
         .changes = Change::Settings,
         .badText = "15",
         .outside = "Ivalid input!",
         .atMost = 100,
         .keepsResults = true,
         .atLeast = 0,
         .belowMessage = "Ivalid input!"},
        {.name = "iWeightMinimum",
         .iref = ZARP_FIELD_INT(RunState, settings.iter.iWeightMinimum),
         .bad = kInvalid,
         .changes = Change::Settings,
         .badText = "1",
         .keepsResults = true},
        {.name = "iAdjPoints2",
         .iref = ZARP_FIELD_INT(RunState, settings.iter.iAdjPoints2),
         .bad = kInvalid,
         .lo = 0,
         .hi = 1000,
         .changes = Change::Settings,
         .badText = "20",
         .keepsResults = true},
        {.name = "iWeightReplacementLeft",
         .iref = ZARP_FIELD_INT(RunState, settings.iter.iWeightReplacementLeft),
         .bad = kInvalid,
         .changes = Change::Settings,
         .badText = "10",
         .keepsResults = true},
        {.name = "iWeightReplacementRight",
         .iref = ZARP_FIELD_INT(RunState, settings.iter.iWeightReplacementRight),
         .bad = kInvalid,
         .changes = Change::Settings,
         .badText = "10",
         .keepsResults = true},
        // Both radii fall back to the same "12000" on a word; a negative radius becomes 0.
        {.name = "eGOmin",
         .tref = ZARP_FIELD_TEXT(RunState, settings.iter.eGOmin),
         .bad = kRangeMin,
         .changes = Change::Settings,
         .badText = "12000",
         .keepsResults = true,
         .atLeast = 0,
         .belowMessage = kRangeMin,
         .raiseToAtLeast = true},
        {.name = "eGOmax",
         .tref = ZARP_FIELD_TEXT(RunState, settings.iter.eGOmax),
         .bad = kRangeMax,
         .changes = Change::Settings,
         .badText = "12000",
         .keepsResults = true,
         .atLeast = 0,
         .belowMessage = kRangeMax,
         .raiseToAtLeast = true},
        {.name = "iSigmaLimit",
         .iref = ZARP_FIELD_INT(RunState, settings.iter.iSigmaLimit),
         .bad = kInvalid,
         .changes = Change::Settings,
         .badText = "5",
         .keepsResults = true},
    };
    return rules;
}

}  // namespace

CommitOutcome commitIterationField(RunState& s, std::string_view control, std::string_view typed) {
    return commitWithRules(s, iterationRules(), control, typed);
}

std::vector<std::string> iterationFieldNames() {
    return ruleNames(iterationRules());
}

std::string iterationFieldText(const RunState& s, std::string_view control) {
    const Rule* r = findRule(iterationRules(), control);
    // An unknown name yields an empty text instead of an error.
    return r ? ruleFieldText(s, *r) : std::string();
}

Changes setIterationCheck(RunState& s, std::string_view control, bool checked) {
    IterationSettings& it = s.settings.iter;
    if (control == "cbDynamic") {
        it.cbDynamic = checked;
        // Only checking a box clears its partner. Unchecking leaves the partner alone, so both can
        // be off but this function never leaves both on after one is checked.
        if (checked) it.cbIgnoreDirectInput = false;
    } else if (control == "cbIgnoreDirectInput") {
        // iterationSetupOf hands this flag to the shaping as fixedLimits, so a change made during
        // a run does not reach the setup already built.
        it.cbIgnoreDirectInput = checked;
        if (checked) it.cbDynamic = false;
    } else if (control == "cbDoGainFactorOptimization") {
        // With individual LRFs a request to check the box is stored as false. The result is still
        // Change::Settings, so the caller should read the box back instead of assuming that its
        // request was taken.
        it.cbDoGainFactorOptimization = checked && gainOptimisationEnabled(s);
    } else if (control == "cbCorrForEnergy") {
        it.cbCorrForEnergy = checked;
    } else if (control == "cbCalculateSigmas") {
        it.cbCalculateSigmas = checked;
    } else if (control == "cbDetailedLogIter") {
        // This flag lives with the processing settings, not the iteration ones, so the box and the
        // processing log share one value and switching it here switches it there.
        s.process.cbDetailedProcessLog = checked;
    } else {
        // An unknown name changes nothing and says so through Change::None.
        return Change::None;
    }
    return Change::Settings;
}

// Reads the same members that setIterationCheck writes. An unknown name reads as unchecked.
bool iterationCheck(const RunState& s, std::string_view control) {
    const IterationSettings& it = s.settings.iter;
    if (control == "cbDynamic") return it.cbDynamic;
    if (control == "cbIgnoreDirectInput") return it.cbIgnoreDirectInput;
    if (control == "cbDoGainFactorOptimization") return it.cbDoGainFactorOptimization;
    if (control == "cbCorrForEnergy") return it.cbCorrForEnergy;
    if (control == "cbCalculateSigmas") return it.cbCalculateSigmas;
    if (control == "cbDetailedLogIter") return s.process.cbDetailedProcessLog;
    return false;
}

}  // namespace zarp
