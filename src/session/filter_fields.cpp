#include "session/filter_fields.h"

#include <cstring>

#include "core/text_format.h"
#include "expdata/filters.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

constexpr const char* kBadSize = "Invalid size. Setting to 20000";
constexpr const char* kNegativeMin = "Energy cannot be negative. Resetting to 0.8";
constexpr const char* kNegativeMax = "Energy cannot be negative. Resetting to 1.2";

// A spin edit takes whole micrometres only: a number with a fraction or an exponent is as bad as a
// word.
bool wholeSize(RunState&, FieldValue& v, CommitOutcome& o) {
    if (parseInt(v.text)) return true;
    v.v = 20000;
    v.text = "20000";
    o.message = kBadSize;
    o.reset = true;
    return true;
}

// The size and the limits are shown by the page and the detector view; they never touch the
// simulation's results.
const std::vector<Rule>& filterRules() {
    static const std::vector<Rule> rules = {
        {.name = "iSpFilterCoG",
         .tref = ZARP_FIELD_TEXT(RunState, settings.filters.first.Size),
         .bad = kBadSize,
         .lo = 0,
         .hi = kMaxSizeCoG,
         .check = wholeSize,
         .changes = Change::Settings | Change::DetectorView,
         .badText = "20000",
         .keepsResults = true},
        {.name = "iSpFilterML",
         .tref = ZARP_FIELD_TEXT(RunState, settings.filters.second.Size),
         .bad = kBadSize,
         .lo = 0,
         .hi = kMaxSizeML,
         .check = wholeSize,
         .changes = Change::Settings | Change::DetectorView,
         .badText = "20000",
         .keepsResults = true},
        {.name = "eMinEnergy",
         .tref = ZARP_FIELD_TEXT(RunState, settings.filters.eMinEnergy),
         .bad = "Ivalid value in minimum of allowed energy. Resetting to 0.8",
         .changes = Change::Settings,
         .badText = "0.8",
         .keepsResults = true,
         .atLeast = 0,
         .belowMessage = kNegativeMin},
        {.name = "emaxEnergy",
         .tref = ZARP_FIELD_TEXT(RunState, settings.filters.emaxEnergy),
         .bad = "Ivalid value in maximum of allowed energy. Resetting to 1.2",
         .changes = Change::Settings,
         .badText = "1.2",
         .keepsResults = true,
         .atLeast = 0,
         .belowMessage = kNegativeMax},
        {.name = "eMinErrorFilter",
         .tref = ZARP_FIELD_TEXT(RunState, settings.filters.eMinErrorFilter),
         .bad = "Ivalid input in lower chi-2 limit. Resetting to 0.1",
         .changes = Change::Settings,
         .badText = "0.1",
         .keepsResults = true},
        {.name = "eMaxErrorFilter",
         .tref = ZARP_FIELD_TEXT(RunState, settings.filters.eMaxErrorFilter),
         .bad = "Ivalid input in upper chi-2 limit. Resetting to 10",
         .changes = Change::Settings,
         .badText = "10",
         .keepsResults = true},
    };
    return rules;
}

// Is the filter that `control` belongs to on?
bool filterOn(const FilterSettings& f, std::string_view control) {
    if (control == "iSpFilterCoG") return f.first.Activate;
    if (control == "iSpFilterML") return f.second.Activate;
    if (control == "eMinEnergy" || control == "emaxEnergy") return f.cbEnergyFilter;
    return f.cbActivateErrorFilter;
}

}  // namespace

CommitOutcome commitFilterField(RunState& s, std::string_view control, std::string_view typed) {
    CommitOutcome o = commitWithRules(s, filterRules(), control, typed);
    if (!o.known) return o;
    // A valid entry, and a negative energy reset to its default, make the processed events stale
    // when the filter is on; text that is no number leaves them.
    const bool negative = o.message == kNegativeMin || o.message == kNegativeMax;
    if (((o.accepted && o.message.empty()) || negative) && filterOn(s.settings.filters, control))
        o.changes |= Change::ProcessedData;
    return o;
}

std::vector<std::string> filterFieldNames() {
    return ruleNames(filterRules());
}

std::string filterFieldText(const RunState& s, std::string_view control) {
    const Rule* r = findRule(filterRules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

}  // namespace zarp
