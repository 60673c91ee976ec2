#include "reconstruction/alg_fields.h"

#include <algorithm>
#include <cmath>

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
    const double now = parseReal(current).value_or(0.0);
    if (*v != now) o.regenerateSpanUm = *v;
    return o;
}

AlgCommit CommitAreaStep(RunState& s, const std::string& typed) {
    AlgCommit o;
    auto& step = s.settings.alg.iAreaStep;
    const auto v = parseInt(typed);
    if (!v) {
        o.message = "Invalid input in Area step for response calculation. Setting to 100";
        step = 100;
    } else {
        step = std::clamp(*v, 1, 10000);
    }
    o.text = std::to_string(step);
    return o;
}

AlgCommit CommitStepForSave(RunState& s, const std::string& typed) {
    AlgCommit o;
    auto& step = s.settings.alg.iStepForSave;
    if (const auto v = parseInt(typed)) step = std::clamp(*v, 100, 1000000);
    o.text = std::to_string(step);
    return o;
}

AlgCommit CommitPhiAngleSave(RunState& s, const std::string& typed) {
    AlgCommit o;
    auto& phi = s.settings.alg.ePhiAngleSave;
    if (const auto v = parseReal(typed)) phi = TextValue{typed, *v};
    o.text = phi.text;
    return o;
}

OffsetFields CommitOffsetXY(const OffsetFields& in, bool yField) {
    OffsetFields o = in;
    auto x = parseReal(o.eX), y = parseReal(o.eY);
    if (!yField && !x) {
        o.message = "Ivalid input in X. Setting to 0";
        o.eX = "0";
        x = 0.0;
    }
    if (yField && !y) {
        o.message = "Ivalid input in Y. Setting to 0";
        o.eY = "0";
        y = 0.0;
    }
    const double X = x.value_or(0.0), Y = y.value_or(0.0);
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
    auto r = parseReal(o.eR), phi = parseReal(o.ePhi);
    if (!phiField && !r) {
        o.message = "Ivalid input in R. Setting to 0";
        o.eR = "0";
        r = 0.0;
    }
    if (phiField && !phi) {
        o.message = "Ivalid input in Phi. Setting to 0";
        o.ePhi = "0";
        phi = 0.0;
    }
    const double R = r.value_or(0.0), a = phi.value_or(0.0) * 3.14159265358979323846 / 180.0;
    o.eX = std::to_string(roundToInt(R * std::cos(a)));
    o.eY = std::to_string(roundToInt(R * std::sin(a)));
    return o;
}

bool SetForce2D(RunState& s, bool on) {
    auto& alg = s.settings.alg;
    if (on && s.settings.sim.coAlgorithmSelector == kLeastSquares) return false;
    const bool changed = alg.cbForce2Dresponse != on;
    alg.cbForce2Dresponse = on;
    alg.cbForce1Dresponse = !on;
    s.lrf.Mode2D = on;
    if (changed) InvalidateResponse(s);
    return true;
}

bool SetForce1D(RunState& s, bool on) {
    return SetForce2D(s, !on);
}

}  // namespace zarp
