#include "session/alg_fields.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/numeric.h"
#include "core/text_format.h"
#include "reconstruction/cog.h"
#include "reconstruction/lrf_store.h"
#include "session/field_commit.h"
#include "session/lrf_commands.h"

namespace zarp {

namespace {

CommitOutcome commitLrfSpan(RunState& s, const std::string& typed) {
    CommitOutcome o;
    const std::string current = s.view.lrfLengthText;
    const auto v = parseReal(typed);
    if (!v) {
        o.message = "Ivalid input LRF span. Resetting!";
        o.text = current;
        return o;
    }
    if (std::fabs(*v) > 400000) {
        o.message = "Too large!";
        o.text = current;
        return o;
    }
    // A negative span would put every lookup outside the table.
    if (*v < 0) {
        o.message = "Ivalid input LRF span. Resetting!";
        o.text = current;
        return o;
    }
    o.accepted = true;
    o.text = typed;
    o.value = *v;
    const double now = parseReal(current).value_or(0.0);
    // A new span asks for a generation with it.
    if (*v != now) {
        o.changed = true;
        o.changes = Change::Lrf | Change::Algorithms;
    }
    return o;
}

using Rule = FieldRule<RunState>;

#define IREF(path) ZARP_FIELD_INT(RunState, settings.alg.path)
#define TREF(path) ZARP_FIELD_TEXT(RunState, settings.alg.path)

// The search zone may have been enlarged beyond the range by the search itself: retyping it keeps it.
bool checkSearchZone(RunState& s, FieldValue& v, CommitOutcome&) {
    if (v.v > 40000 && v.v != s.settings.alg.seSearchZone) v.v = 40000;
    return true;
}

// The stretch factors reach the results only with Stretched CoG.
bool stretchedCoG(const RunState& s) {
    return s.settings.sim.coAlgorithmSelector == kStretchedCoG;
}

// The window's fields. The LRF panel's plain fields configure the next generation or the 1D file
// only, so a change leaves the results as they are; the fields of the ML and LS groups and the
// stretch factors make them stale.
const std::vector<Rule>& algRules() {
    static const std::vector<Rule> rules = {
        {.name = "iAreaStep",
         .iref = IREF(iAreaStep),
         .bad = "Invalid input in Area step for response calculation. Setting to 100",
         .lo = 1,
         .hi = 10000,
         .changes = Change::Algorithms,
         .badText = "100",
         .keepsResults = true},
        // Unreadable text restores the old step without a message.
        {.name = "iStepForSave",
         .iref = IREF(iStepForSave),
         .lo = 100,
         .hi = 1000000,
         .changes = Change::Algorithms,
         .keepsResults = true},
        {.name = "ePhiAngleSave",
         .tref = TREF(ePhiAngleSave),
         .changes = Change::Algorithms,
         .keepsResults = true},
        // Stretch factors of at least 0.01.
        {.name = "eStrechX",
         .tref = TREF(eStrechX),
         .bad = "Ivalid input in \"Strech in X\". Setting to 1",
         .changes = Change::Algorithms,
         .badText = "1",
         .invalidateIf = stretchedCoG,
         .atLeast = 0.01},
        {.name = "eStrechY",
         .tref = TREF(eStrechY),
         .bad = "Ivalid input in \"Strech in Y\". Setting to 1",
         .changes = Change::Algorithms,
         .badText = "1",
         .invalidateIf = stretchedCoG,
         .atLeast = 0.01},
        // ML group: the search zone (the LRF stays valid).
        {.name = "seSearchZone",
         .iref = IREF(seSearchZone),
         .bad = "Invalid input in Search zone. Resetting!",
         .check = checkSearchZone,
         .changes = Change::Algorithms,
         .atLeast = 2000,
         .belowMessage = "Minimum Search zone is 2000.",
         .raiseToAtLeast = true},
        // LS group: a silent clamp, and a stated value for unreadable text.
        {.name = "iMaxNumberIterationsMLS",
         .iref = IREF(iMaxNumberIterationsMLS),
         .bad = "Invalid input in Maximum number of iterations. Setting to 1000",
         .lo = 1,
         .hi = 10000,
         .changes = Change::Algorithms,
         .badText = "1000"},
        {.name = "iMLSexitCriterium",
         .iref = IREF(iMLSexitCriterium),
         .bad = "Invalid input in Exit iterations criterium. Setting to 15",
         .lo = 1,
         .hi = 10000,
         .changes = Change::Algorithms,
         .badText = "15"},
        {.name = "iDerAvRange",
         .iref = IREF(iDerAvRange),
         .bad = "Invalid input in average range. Setting to 1000",
         .lo = 100,
         .hi = 100000,
         .changes = Change::Algorithms,
         .badText = "1000"},
        {.name = "iPartialStepCap",
         .iref = IREF(iPartialStepCap),
         .bad = "Invalid input in partial step cap. Setting to 10000",
         .lo = 1,
         .hi = 1000000,
         .changes = Change::Algorithms,
         .badText = "10000"},
        {.name = "iSigmaBackground",
         .iref = IREF(iSigmaBackground),
         .bad = "Invalid input in Sigma background. Setting to 0",
         .lo = 0,
         .hi = 2147483647,
         .changes = Change::Algorithms,
         .badText = "0"},
    };
    return rules;
}

#undef IREF
#undef TREF

}  // namespace

CommitOutcome CommitAlgField(RunState& s, std::string_view control, const std::string& typed) {
    if (control == "eMaxIndexLength") return commitLrfSpan(s, typed);
    CommitOutcome o = commitWithRules(s, algRules(), control, typed);
    settleResults(s, o);
    return o;
}

std::string algFieldText(const RunState& s, std::string_view control) {
    const Rule* r = findRule(algRules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

namespace {

// The largest offset (um) or angle (degrees) a field takes: far beyond any LRF, and the rounded values
// computed from it still fit the fields' integers.
constexpr double kMaxOffsetField = 10000000.0;

// The edited offset field that does not read as a number within its range becomes "0" with its
// message.
std::optional<double> readOffset(std::string& text, bool edited, const char* message, std::string& out) {
    auto v = parseReal(text);
    if (v && !(std::fabs(*v) <= kMaxOffsetField)) v.reset();
    if (edited && !v) {
        out = message;
        text = "0";
        v = 0.0;
    }
    return v;
}

}  // namespace

OffsetFields CommitOffsetXY(const OffsetFields& in, bool yField) {
    OffsetFields o = in;
    const auto x = readOffset(o.eX, !yField, "Ivalid input in X. Setting to 0", o.message);
    const auto y = readOffset(o.eY, yField, "Ivalid input in Y. Setting to 0", o.message);
    const double X = x.value_or(0.0), Y = y.value_or(0.0);
    o.eR = std::to_string(roundToInt(std::sqrt(X * X + Y * Y)));
    double phi;
    if (X == 0.0)
        phi = Y >= 0.0 ? 90.0 : 270.0;
    else
        phi = std::atan(Y / X) * 180.0 / kPi;
    o.ePhi = std::to_string(roundToInt(phi));
    return o;
}

OffsetFields CommitOffsetRPhi(const OffsetFields& in, bool phiField) {
    OffsetFields o = in;
    const auto r = readOffset(o.eR, !phiField, "Ivalid input in R. Setting to 0", o.message);
    const auto phi = readOffset(o.ePhi, phiField, "Ivalid input in Phi. Setting to 0", o.message);
    const double R = r.value_or(0.0), a = phi.value_or(0.0) * kPi / 180.0;
    o.eX = std::to_string(roundToInt(R * std::cos(a)));
    o.eY = std::to_string(roundToInt(R * std::sin(a)));
    return o;
}

bool SetForce2D(RunState& s, bool on) {
    auto& alg = s.settings.alg;
    if (on && s.settings.sim.coAlgorithmSelector == kLeastSquares) return false;
    const LrfInputs before = lrfInputsOf(s);
    alg.cbForce2Dresponse = on;
    alg.cbForce1Dresponse = !on;
    s.lrf.Mode2D = on;
    CommitOutcome unused;
    settleResponse(s, before, unused);
    return true;
}

bool SetForce1D(RunState& s, bool on) {
    return SetForce2D(s, !on);
}

void SetContractingGrid(RunState& s, bool on) {
    if (s.settings.alg.cbContractingGrid == on) return;
    s.settings.alg.cbContractingGrid = on;
    if (!s.flags.StartingUp) InvalidateResults(s);
}

}  // namespace zarp
