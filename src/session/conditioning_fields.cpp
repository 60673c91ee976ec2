#include "session/conditioning_fields.h"

#include <algorithm>

#include "core/text_format.h"
#include "expdata/conditioning.h"
#include "expdata/graph_range_commands.h"
#include "session/experimental_commands.h"
#include "session/field_commit.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

int pmCountOf(const RunState& s) {
    return std::clamp(s.pm.Count, 1, kMaxPms);
}

// A PM number typed into one of the editors: 0 or less goes round to the last PM, a number past the
// last PM to the first.
bool wrapPm(RunState& s, FieldValue& v, CommitOutcome&) {
    const int n = pmCountOf(s);
    if (v.v <= 0) v.v = n;
    if (v.v > n) v.v = 1;
    return true;
}

void showCutOffPm(RunState& s) {
    auto& exp = s.settings.exp;
    const int p = std::clamp(exp.iPMTNum, 1, kMaxPms);
    exp.eCutOff = TextValue{cutOffFieldText(exp, s.pm), s.pm.CutOff[p]};
}

void showGainPm(RunState& s) {
    auto& exp = s.settings.exp;
    const double g = s.pm.EstimatedGain[std::clamp(exp.iPMTNgain, 1, kMaxPms)];
    exp.eGain = TextValue{formatGeneral(g, 6), g};
}

void afterStore(RunState& s, std::string_view name) {
    auto& exp = s.settings.exp;
    if (name == "iPMTNum") showCutOffPm(s);
    if (name == "eCutOff") s.pm.CutOff[std::clamp(exp.iPMTNum, 1, kMaxPms)] = exp.eCutOff.value;
    if (name == "iPMTNgain") showGainPm(s);
    if (name == "eGain") {
        s.pm.EstimatedGain[std::clamp(exp.iPMTNgain, 1, kMaxPms)] = exp.eGain.value;
        exp.cbShowGains = true;
        // Typing gains one after the other: the editor moves on to the next PM.
        if (exp.cbAutoincGains && exp.iPMTNgain != pmCountOf(s)) {
            ++exp.iPMTNgain;
            showGainPm(s);
        }
    }
}

bool scalerCountsNow(const RunState& s) {
    return s.settings.exp.cbDoNorm;
}

constexpr const char* kInvalidPmNumber = "Invalid PMT number. Setting to 1";
constexpr const char* kInvalidCutOff = "Ivalid input in cut-off value!";
constexpr const char* kInvalidGain = "Ivalid input in gain value!";
constexpr std::string_view kDisabledPmText = "disabled PMT";

const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = {
        {.name = "iPMTNum",
         .iref = ZARP_FIELD_INT(RunState, settings.exp.iPMTNum),
         .bad = "Invalid input in PMT number!",
         .check = wrapPm,
         .changes = Change::Settings | Change::SignalDistribution,
         .badText = "1",
         .after = afterStore,
         .keepsResults = true},
        {.name = "eCutOff",
         .tref = ZARP_FIELD_TEXT(RunState, settings.exp.eCutOff),
         .bad = kInvalidCutOff,
         .changes = Change::Settings,
         .after = afterStore,
         .atLeast = 0,
         .belowMessage = kInvalidCutOff},
        {.name = "eMinSum",
         .tref = ZARP_FIELD_TEXT(RunState, settings.exp.eMinSum),
         .bad = "Ivalid input in Min sum!",
         .changes = Change::Settings,
         .badText = "0"},
        {.name = "eMaxSum",
         .tref = ZARP_FIELD_TEXT(RunState, settings.exp.eMaxSum),
         .bad = "Ivalid input in Max sum!",
         .changes = Change::Settings,
         .badText = "1e10"},
        {.name = "eScaler",
         .tref = ZARP_FIELD_TEXT(RunState, settings.exp.eScaler),
         .bad = "Ivalid value of the Average signal per one photoelectron. Resetting to 1",
         .changes = Change::Settings,
         .badText = "1",
         .outside = "Average signal per photoelectron should have a positive value. Resetting to 1",
         .above = 0,
         .invalidateIf = scalerCountsNow},
        {.name = "iNumPMTforEnergy",
         .iref = ZARP_FIELD_INT(RunState, settings.exp.iNumPMTforEnergy),
         .bad = kInvalidPmNumber,
         .check = wrapPm,
         .changes = Change::Settings,
         .badText = "1",
         .keepsResults = true},
        {.name = "iEnergyGoodRadius",
         .iref = ZARP_FIELD_INT(RunState, settings.exp.iEnergyGoodRadius),
         .bad = "Invalid radius. Setting to 1500",
         .lo = 100,
         .hi = 100000,
         .changes = Change::Settings,
         .badText = "1500",
         .keepsResults = true},
        {.name = "iPMTNgain",
         .iref = ZARP_FIELD_INT(RunState, settings.exp.iPMTNgain),
         .bad = kInvalidPmNumber,
         .check = wrapPm,
         .changes = Change::Settings,
         .badText = "1",
         .after = afterStore,
         .keepsResults = true},
        // The change of the gain itself is settled by commitConditioningField: with auto-increment the
        // field shows the next PM's gain afterwards.
        {.name = "eGain",
         .tref = ZARP_FIELD_TEXT(RunState, settings.exp.eGain),
         .bad = kInvalidGain,
         .changes = Change::Settings | Change::DetectorView,
         .outside = kInvalidGain,
         .above = 0,
         .after = afterStore,
         .keepsResults = true},
    };
    return table;
}

// The graph follows a cut-off or sum limit it marks.
void redrawGraphOf(RunState& s, const char* kind) {
    if (s.graph.plotter && s.graph.GraphKind == kind) s.graph.plotter->RedrawGraph();
}

void stripResults(CommitOutcome& o) {
    o.changes = Changes(static_cast<Change>(o.changes.bits() & ~static_cast<uint32_t>(Change::Results)));
}

// A conditioning change the processed events no longer follow: they are processed again, the results
// of the simulation runs stay. `silent`: the detector view is not redrawn for it. Nothing is stale while
// the program starts up.
void settleProcessedData(RunState& s, CommitOutcome& o, bool silent = false) {
    if (!o.changes.has(Change::Results)) return;
    o.changes |= Change::ProcessedData;
    if (s.flags.StartingUp) {
        stripResults(o);
        return;
    }
    o.changes |= ResetProcessedData(s, silent);
}

}  // namespace

CommitOutcome commitConditioningField(RunState& s, std::string_view control, std::string_view typed) {
    const Rule* r = findRule(rules(), control);
    if (!r) {
        CommitOutcome o;
        o.known = false;
        return o;
    }
    auto& exp = s.settings.exp;
    // While cut-offs are off the cut-off field is blank, and a disabled PM's reads "disabled PMT":
    // leaving the field as it shows is no entry.
    const bool blank = typed.find_first_not_of(' ') == std::string_view::npos;
    if (control == "eCutOff" && ((!exp.cbEnableCutOffs && blank) || typed == kDisabledPmText)) {
        CommitOutcome o;
        o.text = exp.eCutOff.text;
        return o;
    }
    s.flags.EditPending = false;
    const int gainPm = std::clamp(exp.iPMTNgain, 1, kMaxPms);
    const double gainBefore = s.pm.EstimatedGain[gainPm];
    CommitOutcome o = commitRule(s, *r, typed);
    // Text that is no number only puts the scaler back to 1: nothing is reprocessed for it.
    if (control == "eScaler" && !parseReal(typed)) stripResults(o);
    if (control == "eGain" && o.accepted && s.pm.EstimatedGain[gainPm] != gainBefore)
        o.changes |= Change::Results;
    if (control == "iPMTNum") {
        // The field shows the number the PM went round to.
        o.text = std::to_string(exp.iPMTNum);
    }
    settleProcessedData(s, o);
    if (o.accepted && control == "eCutOff") redrawGraphOf(s, graph_kind::kCutOff);
    if (o.accepted && (control == "eMinSum" || control == "eMaxSum"))
        redrawGraphOf(s, graph_kind::kSumCutOff);
    return o;
}

std::string conditioningFieldText(const RunState& s, std::string_view control) {
    const Rule* r = findRule(rules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

const std::vector<std::string>& conditioningFields() {
    static const std::vector<std::string> names = ruleNames(rules());
    return names;
}

bool isConditioningRealField(std::string_view control) {
    const Rule* r = findRule(rules(), control);
    return r && isRealRule(*r);
}

// ---- boxes ------------------------------------------------------------------------------------

namespace {

using Choice = ChoiceRule<RunState>;

#define BREF(path) nullptr, [](RunState& r) -> bool& { return r.settings.exp.path; }
#define CREF(path) [](RunState& r) -> int& { return r.settings.exp.path; }, nullptr

// `invalidates`: the box alters which events pass or how they are weighted.
const std::vector<Choice>& choices() {
    static const std::vector<Choice> table = {
        {"cbEnableCutOffs", BREF(cbEnableCutOffs), true},
        {"cbSumCutOffs", BREF(cbSumCutOffs), true},
        {"cbCorrSUMCutOffByGain", BREF(cbCorrSUMCutOffByGain), true},
        {"cbIncludePassive", BREF(cbIncludePassive), true},
        {"lbZeroBehavior", CREF(lbZeroBehavior), true},
        {"cbDoNorm", BREF(cbDoNorm), true},
        {"cbUseEstimatedGains", BREF(cbUseEstimatedGains), true},
        {"cbAutoincGains", BREF(cbAutoincGains), false},
        {"cbShowGains", BREF(cbShowGains), false},
        {"cbShowSimGains", BREF(cbShowSimGains), false},
    };
    return table;
}

#undef BREF
#undef CREF

}  // namespace

CommitOutcome setConditioningChoice(RunState& s, std::string_view control, int value) {
    CommitOutcome o;
    const Choice* c = findRule(choices(), control);
    if (!c) {
        o.known = false;
        return o;
    }
    auto& exp = s.settings.exp;
    if (control == "lbZeroBehavior") value = std::clamp(value, 0, 2);
    const int old = choiceRuleValue(s, *c);
    storeChoice(s, *c, value);
    o.accepted = true;
    o.changed = old != choiceRuleValue(s, *c);
    o.value = choiceRuleValue(s, *c);
    o.changes = Change::Settings;

    if (control == "cbEnableCutOffs") {
        // Unchecked the field is blank; checked it shows the PM's cut-off again.
        showCutOffPm(s);
        redrawGraphOf(s, graph_kind::kCutOff);
    }
    if (control == "cbSumCutOffs") redrawGraphOf(s, graph_kind::kSumCutOff);
    if (control == "cbUseEstimatedGains" && !exp.cbUseEstimatedGains) exp.cbCorrSUMCutOffByGain = false;
    // The first spatial filter acts on the CoG, which the gains now move.
    if (control == "cbUseEstimatedGains" && exp.cbUseEstimatedGains && s.settings.filters.first.Activate)
        o.message = "Warning: First (CoG) spatial filter is activated!";
    if (control == "cbShowGains") o.changes |= Change::DetectorView;
    if (control == "cbShowSimGains") {
        if (exp.cbShowSimGains) s.settings.det.cbShowModGains = true;
        o.changes |= Change::DetectorView;
    }
    // The conditioning boxes reprocess on every click, also when the value stays.
    if (c->invalidates) o.changes |= Change::Results;
    // The estimated gains switched reprocess without a redraw of the detector view.
    settleProcessedData(s, o, control == "cbUseEstimatedGains");
    return o;
}

int conditioningChoiceValue(const RunState& s, std::string_view control) {
    const Choice* c = findRule(choices(), control);
    return c ? choiceRuleValue(s, *c) : 0;
}

const std::vector<std::string>& conditioningChoices() {
    static const std::vector<std::string> names = ruleNames(choices());
    return names;
}

bool conditioningControlEnabled(const RunState& s, std::string_view control) {
    const bool gains = s.settings.exp.cbUseEstimatedGains;
    if (control == "cbCorrSUMCutOffByGain" || control == "iPMTNgain" || control == "eGain" ||
        control == "cbAutoincGains" || control == "lGainWarning")
        return gains;
    // What the loads make usable.
    const auto& v = s.expView;
    if (control == "bShowHitsStat") return v.bShowHitsStatEnabled;
    if (control == "cbShowSimGains") return v.cbShowSimGainsEnabled;
    if (control == "bSetGainFactAsMC") return v.bSetGainFactAsMCEnabled;
    return true;
}

void showConditioningPms(RunState& s) {
    showCutOffPm(s);
    showGainPm(s);
}

}  // namespace zarp
