/*
 * Turns what the user typed into LRF settings, field texts and messages. The span commit stores
 * nothing itself and hands back a request for a new LRF, while the area step, file step and angle
 * go through one shared rule table and never ask for a generation. The offset functions work on a
 * copy of the field texts and recompute one coordinate pair from the other. The 1D and 2D switches
 * share one setter, which keeps both flags and Mode2D in step and invalidates the response on a
 * real change.
 */
#include "reconstruction/alg_fields.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/field_rules.h"
#include "core/text_format.h"
#include "reconstruction/cog.h"
#include "reconstruction/lrf_store.h"

namespace zarp {

AlgCommit CommitLrfSpan(RunState& s, const std::string& typed) {
    AlgCommit o;
    const std::string current = s.view.lrfLengthText;
    const auto v = parseReal(typed);
    if (!v) {
        o.message = "Ivalid input LRF span. Resetting!";
        o.text = current;
        return o;
    }
    // The magnitude is tested before the sign, so -500000 reports "Too large!" while -5 falls
    // through to the reset message below.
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
    o.text = typed;
    // Numbers are compared, not texts, so retyping the same span in another notation asks for no
    // generation. An unreadable current text counts as 0.
    const double now = parseReal(current).value_or(0.0);
    if (*v != now) o.regenerateSpanUm = *v;
    return o;
}

namespace {

// The LRF panel's plain fields. They configure the next generation or the 1D file only, so a change
// leaves the results as they are.
const std::vector<FieldRule>& algRules() {
    // Rules are looked up by control name, so each name must match the string its commit function
    // passes.
    static const std::vector<FieldRule> rules = {
        {.name = "iAreaStep",
         .iref = ZARP_FIELD_INT(alg.iAreaStep),
         .bad = "Invalid input in Area step for response calculation. Setting to 100",
         .lo = 1,
         .hi = 10000,
         .effects = kFieldNoInvalidate,
         .badText = "100"},
        // Unreadable text restores the old step without a message.
        {.name = "iStepForSave",
         .iref = ZARP_FIELD_INT(alg.iStepForSave),
         .lo = 100,
         .hi = 1000000,
         .effects = kFieldNoInvalidate},
        {.name = "ePhiAngleSave", .tref = ZARP_FIELD_TEXT(alg.ePhiAngleSave), .effects = kFieldNoInvalidate},
    };
    return rules;
}

AlgCommit commitAlgField(RunState& s, std::string_view control, const std::string& typed) {
    const CommitOutcome o = commitWithRules(s, algRules(), control, typed);
    AlgCommit c;
    c.text = o.text;
    c.message = o.message;
    return c;
}

}  // namespace

AlgCommit CommitAreaStep(RunState& s, const std::string& typed) {
    return commitAlgField(s, "iAreaStep", typed);
}

AlgCommit CommitStepForSave(RunState& s, const std::string& typed) {
    return commitAlgField(s, "iStepForSave", typed);
}

AlgCommit CommitPhiAngleSave(RunState& s, const std::string& typed) {
    return commitAlgField(s, "ePhiAngleSave", typed);
}

AlgCommit CommitAlgField(RunState& s, std::string_view control, const std::string& typed) {
    if (control == "eMaxIndexLength") return CommitLrfSpan(s, typed);
    return commitAlgField(s, control, typed);
}

namespace {

// The edited offset field that does not read as a number becomes "0" with its message.
std::optional<double> readOffset(std::string& text, bool edited, const char* message, std::string& out) {
    // An unedited field that does not read keeps its text and raises no message; the callers then
    // count it as 0.
    auto v = parseReal(text);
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
    // X = 3 and Y = 4 give R = 5, and Phi = 53.13 is shown as 53.
    o.eR = std::to_string(roundToInt(std::sqrt(X * X + Y * Y)));
    double phi;
    if (X == 0.0)
        phi = Y >= 0.0 ? 90.0 : 270.0;
    else
        phi = std::atan(Y / X) * 180.0 / 3.14159265358979323846;
    o.ePhi = std::to_string(roundToInt(phi));
    return o;
}

OffsetFields CommitOffsetRPhi(const OffsetFields& in, bool phiField) {
    OffsetFields o = in;
    const auto r = readOffset(o.eR, !phiField, "Ivalid input in R. Setting to 0", o.message);
    const auto phi = readOffset(o.ePhi, phiField, "Ivalid input in Phi. Setting to 0", o.message);
    const double R = r.value_or(0.0), a = phi.value_or(0.0) * 3.14159265358979323846 / 180.0;
    // Both results are rounded to whole numbers: R = 100 and Phi = 30 give X = 87 and Y = 50.
    o.eX = std::to_string(roundToInt(R * std::cos(a)));
    o.eY = std::to_string(roundToInt(R * std::sin(a)));
    return o;
}

bool SetForce2D(RunState& s, bool on) {
    auto& alg = s.settings.alg;
    // The refusal comes before any write, so a rejected click leaves flags and LRF untouched.
    if (on && s.settings.sim.coAlgorithmSelector == kLeastSquares) return false;
    const bool changed = alg.cbForce2Dresponse != on;
    alg.cbForce2Dresponse = on;
    alg.cbForce1Dresponse = !on;
    s.lrf.Mode2D = on;
    // Setting the mode already in force keeps a finished LRF.
    if (changed) InvalidateResponse(s);
    return true;
}

bool SetForce1D(RunState& s, bool on) {
    // Unchecking 1D is a request for 2D and can be refused in the same way; checking it always
    // succeeds.
    return SetForce2D(s, !on);
}

}  // namespace zarp
