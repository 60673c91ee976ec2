/*
 * Keeps three read-out settings as rules over s.optics and passes commits, texts and names on to
 * the shared rule functions.
 */
#include "session/electronics_fields.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

// A number outside its range is moved to the nearer end: 20 for iADCbits is stored as 18, and 5 as
// 8. Edit1 takes any text, so its content need not be a number.
const std::vector<Rule>& electronicsRules() {
    static const std::vector<Rule> rules = {
        {.name = "Edit1",
         .keepsResults = true,
         .sref = ZARP_FIELD_STRING(RunState, optics.ElectronicsSigma),
         .anyText = true},
        {.name = "iADCbits",
         .iref = ZARP_FIELD_INT(RunState, optics.iADCbits),
         .lo = 8,
         .hi = 18,
         .keepsResults = true},
        {.name = "iDigStep",
         .iref = ZARP_FIELD_INT(RunState, optics.iDigStep),
         .lo = 0,
         .hi = 12,
         .keepsResults = true},
    };
    return rules;
}

}  // namespace

CommitOutcome commitElectronicsField(RunState& s, std::string_view control, std::string_view typed) {
    return commitWithRules(s, electronicsRules(), control, typed);
}

std::string electronicsFieldText(const RunState& s, std::string_view control) {
    const Rule* r = findRule(electronicsRules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

const std::vector<std::string>& electronicsFields() {
    static const std::vector<std::string> names = ruleNames(electronicsRules());
    return names;
}

}  // namespace zarp
