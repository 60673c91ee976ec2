/*
 * Turns text typed into the gain-estimation fields into settings, and settings back into text,
 * through one table of rules. Committing, reading back and listing names go through that same
 * table, so a field added to it is picked up by the three functions together. The control name is
 * the key: it selects the rule, and the rule leads to the member of the run state.
 */
#include "session/gains_fields.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

constexpr const char* kBadFraction = "Ivalid input for the fraction value. Resetting to 1%";
constexpr const char* kFractionOutside = "Fraction value should be between 0 and 100%. Resetting to 1%";

// The fields only steer the next estimation: no result becomes stale.
const std::vector<Rule>& gainsRules() {
    // Built on the first call and kept until the program ends, so a rule pointer looked up in it
    // stays usable after the lookup returns.
    static const std::vector<Rule> rules = {
        {.name = "eFractionForAll",
         .tref = ZARP_FIELD_TEXT(RunState, settings.gains.eFractionForAll),
         .bad = kBadFraction,
         .badText = "1",
         .outside = kFractionOutside,
         .above = 0,
         .atMost = 100,
         .keepsResults = true},
        {.name = "eFractionForPartial",
         .tref = ZARP_FIELD_TEXT(RunState, settings.gains.eFractionForPartial),
         .bad = kBadFraction,
         .badText = "1",
         .outside = kFractionOutside,
         .above = 0,
         .atMost = 100,
         .keepsResults = true},
        {.name = "iBins",
         .iref = ZARP_FIELD_INT(RunState, settings.gains.iBins),
         .bad = "Invalid input in the number of zones. Setting to 80",
         .badText = "80",
         .keepsResults = true},
        {.name = "eFractionZone",
         .tref = ZARP_FIELD_TEXT(RunState, settings.gains.eFractionZone),
         .bad = "Ivalid input for the overlap value. Resetting to 5%",
         .badText = "5",
         .outside = "Overlap value should be between 0 and 100%. Resetting to 5%",
         .above = 0,
         .atMost = 100,
         .keepsResults = true},
    };
    return rules;
}

}  // namespace

CommitOutcome commitGainsField(RunState& s, std::string_view control, std::string_view typed) {
    return commitWithRules(s, gainsRules(), control, typed);
}

std::string gainsFieldText(const RunState& s, std::string_view control) {
    const Rule* r = findRule(gainsRules(), control);
    // A name without a rule gives an empty text, the same as a field that is empty, so callers
    // cannot tell the two apart here.
    return r ? ruleFieldText(s, *r) : std::string();
}

std::vector<std::string> gainsFieldNames() {
    return ruleNames(gainsRules());
}

}  // namespace zarp
