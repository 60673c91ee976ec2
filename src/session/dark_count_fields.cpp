/*
 * Commits the two dark-count inputs and copies a calculated probability into the main window's
 * field. Both paths end in DarkCountSettingsChanged, which settles the effect on the state, while
 * the returned outcome or message tells the caller what to show. The two inputs are stored as text
 * in the optics state.
 */
#include "session/dark_count_fields.h"

#include <vector>

#include "optics/pm_response.h"
#include "session/main_fields.h"
#include "session/pm_response_commands.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

// Both fields live in the optics state as their text; zero is allowed. Their change is settled by
// DarkCountSettingsChanged, also during start-up, so the table keeps the results itself.
const std::vector<Rule>& darkCountRules() {
    static const std::vector<Rule> rules = {
        {.name = "eTotalRate",
         .bad = "Invalid input in dark count! Setting to 0",
         .changes = Change::Responses,
         .badText = "0",
         .keepsResults = true,
         .atLeast = 0,
         .belowMessage = "Dark count probability cannot be negative! Resetting.",
         .sref = ZARP_FIELD_STRING(RunState, optics.eTotalRate)},
        {.name = "eTime",
         .bad = "Invalid input in integration time! Setting to 0",
         .changes = Change::Responses,
         .badText = "0",
         .keepsResults = true,
         .atLeast = 0,
         .belowMessage = "Integration time cannot be negative! Setting to 0",
         .sref = ZARP_FIELD_STRING(RunState, optics.eTime)},
    };
    return rules;
}

}  // namespace

CommitOutcome commitDarkCountField(RunState& s, std::string_view control, std::string_view typed) {
    CommitOutcome o = commitWithRules(s, darkCountRules(), control, typed);
    // Retyping the stored value changes nothing and so leaves results and LRFs alone. The rules
    // carry keepsResults, so the Results flag has to be added here.
    if (o.changed) {
        DarkCountSettingsChanged(s);
        o.changes |= Change::Results;
        if (s.settings.det.cbxPMsi == 1) o.changes |= Change::Lrf;
    }
    return o;
}

std::string CopyDarkCountProbability(RunState& s, const std::string& probabilityText) {
    const CommitOutcome out = commitField(s, "edarkCountProbability", probabilityText);
    // Runs after the commit, so it sees the new probability, and it runs even when the commit
    // changed nothing or was refused.
    DarkCountSettingsChanged(s);
    return out.message;
}

}  // namespace zarp
