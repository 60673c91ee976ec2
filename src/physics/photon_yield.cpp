#include "physics/photon_yield.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/field_rules.h"
#include "core/text_format.h"

namespace zarp {

namespace {

// The window's content reaches the simulation only through the smearing.
bool smearingOn(const RunState& s) {
    return s.settings.sim.cbApplySmearingMain;
}

// Every factor of the chain must be positive (the collection factor at most 1): an unreadable or
// out-of-range entry sets the field's stated value with the message.
#define CALC_FIELD(control, badMessage, rangeMessage, stated, maximum)                                 \
    FieldRule {                                                                                        \
        .name = #control, .tref = ZARP_FIELD_TEXT(calc.control), .bad = badMessage, .badText = stated, \
        .outside = rangeMessage, .above = 0.0, .atMost = maximum, .invalidateIf = smearingOn           \
    }

const std::vector<FieldRule>& calcRules() {
    static const std::vector<FieldRule> rules = {
        CALC_FIELD(Edit3, "Invalid Energy per neutron. Setting to 764000",
                   "Energy per neutron should be greater than 0. Setting to 764000", "764000", kNoFieldLimit),
        CALC_FIELD(iW, "Invalid energy per ion pair. Setting to 33.4",
                   "Energy per ion pair should be greater than 0. Setting to 33.4", "33.4", kNoFieldLimit),
        CALC_FIELD(iGain, "Invalid Charge gain. Setting to 70",
                   "Charge gain should be greater than 0. Setting to 70", "70", kNoFieldLimit),
        CALC_FIELD(eCollectionFactor, "Invalid input in ph/el. Setting to 1",
                   "Collection factor should be greater than 0 and less_or_equal to 1. Setting to 1", "1",
                   1.0),
        CALC_FIELD(iPhEl, "Invalid input in ph/el. Setting to 0.1",
                   "ph/el value should be greater than 0. Setting to 0.1", "0.1", kNoFieldLimit),
        CALC_FIELD(eSmearingPercent, "Invalid Smearing. Setting to 18.6",
                   "Smearing should be greater than 0. Setting to 18.6", "18.6", kNoFieldLimit),
    };
    return rules;
}

#undef CALC_FIELD

}  // namespace

const std::vector<std::string>& calcFields() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& r : calcRules()) n.emplace_back(r.name);
        return n;
    }();
    return names;
}

std::string calcFieldText(const RunState& s, std::string_view control) {
    const FieldRule* r = findFieldRule(calcRules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

CalcCommit commitCalcField(RunState& s, std::string_view control, std::string_view typed) {
    CalcCommit o;
    const FieldRule* r = findFieldRule(calcRules(), control);
    if (!r) {
        o.known = false;
        return o;
    }
    s.flags.EditPending = false;
    const CommitOutcome c = commitRule(s, *r, typed);
    o.reset = c.reset;
    o.changed = c.changed;
    o.text = c.text;
    o.message = c.message;
    EstimateYield(s);
    return o;
}

CalcCloseOutcome commitCalcFieldsForClose(RunState& s, const std::vector<std::string>& texts) {
    CalcCloseOutcome out;
    const auto& names = calcFields();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string typed = i < texts.size() ? texts[i] : calcFieldText(s, names[i]);
        out.commits.push_back(commitCalcField(s, names[i], typed));
        if (out.commits.back().reset) out.mayClose = false;
    }
    return out;
}

void UpdateDerived(RunState& s) {
    CalcSettings& c = s.settings.calc;
    // The field rules keep all three factors positive, so both quotients are finite.
    c.PrimaryElectrons = c.Edit3.value / c.iW.value * c.eCollectionFactor.value;
    c.PhotonsPerElectron = s.settings.sim.iNE / c.PrimaryElectrons;
    // The drift window shows round(PrimaryElectrons) and PhotonsPerElectron once it exists.
}

void EstimateYield(RunState& s) {
    CalcSettings& c = s.settings.calc;
    if (c.iW.value == 0.0) return;
    const double photons =
        c.Edit3.value / c.iW.value * c.iGain.value * c.eCollectionFactor.value * c.iPhEl.value;
    c.eResult = formatGeneral(roundHalfEven(photons), 15);
    c.Button1Enabled = true;
    UpdateDerived(s);
}

void AcceptYield(RunState& s) {
    CalcSettings& c = s.settings.calc;
    const std::optional<double> result = parseReal(c.eResult);
    if (!result) return;  // nothing estimated yet
    const double photons =
        std::clamp(roundHalfEven(*result), 1.0, static_cast<double>(kMaxPhotonsPerNeutron));
    const int32_t old = s.settings.sim.iNE;
    s.settings.sim.iNE = static_cast<int32_t>(photons);
    if (s.settings.sim.iNE != old && !s.flags.StartingUp) InvalidateResults(s);
    UpdateDerived(s);
}

double PhElAtPressure(int bar, double g) {
    switch (bar) {
        case 1:
            return 0.05833 * std::exp(-0.034556996582313 * g) + 0.06767;
        case 2:
            return 0.07265 * std::exp(-0.037794480418491 * g) + 0.12057;
        case 3:
            return 0.02335 * std::exp(-0.032042501173557 * g) + 0.15566;
        case 4:
            return 0.183;
        default:
            return 0.195;
    }
}

void SuggestPhEl(RunState& s) {
    CalcSettings& c = s.settings.calc;
    const double g = c.iGain.value;
    double p = s.settings.det.iCF4P.value;
    if (g < 10.0) {
        s.host->message("Too small gain. No data!");
        return;
    }
    if (p < 1.0) {
        s.host->message("Too small CF4 pressure. No data!");
        return;
    }
    if (p > 5.0) {
        s.host->message("CF4 pressure is greater than 5 bar. Using 5 bar data!");
        p = 5.0;
    }
    double phEl = PhElAtPressure(5, g);
    if (p < 5.0) {
        const int k = static_cast<int>(truncToInt(p));
        const double lo = PhElAtPressure(k, g), hi = PhElAtPressure(k + 1, g);
        phEl = lo + (hi - lo) * (p - k);
    }
    // Shown with 3 significant digits and used as shown.
    const std::string text = formatGeneral(phEl, 3);
    c.iPhEl = TextValue{text, *parseReal(text)};
    EstimateYield(s);
}

void SuggestSmearing(RunState& s) {
    const double w = 3.1 * s.settings.det.iCF4P.value;
    s.settings.calc.eSmearingPercent = TextValue{formatGeneral(w, 15), w};
    if (s.settings.sim.cbApplySmearingMain && !s.flags.StartingUp) InvalidateResults(s);
}

Smearing PrepareSmearing(const RunSettings& r) {
    return Smearing{r.sim.cbApplySmearingMain, r.calc.eSmearingPercent.value / 100.0 * kFwhmToSigma};
}

namespace {

int32_t photonCount(double x) {
    if (!(x > 0.0)) return 0;
    return static_cast<int32_t>(
        std::min(roundHalfEven(x), static_cast<double>(std::numeric_limits<int32_t>::max())));
}

}  // namespace

int32_t EventPhotons(int32_t iNE, double f) {
    return photonCount(iNE * f);
}

int32_t PointPhotonsTowardsPm(int32_t iNE, double f) {
    return photonCount(iNE * f * 0.5);
}

int64_t ElectronLight::Electrons(double primaryElectrons) {
    return primaryElectrons > 0.0 ? truncToInt(primaryElectrons) : 0;
}

double SmearingAxisMax(double mu, double sigmaA) {
    const double v = (1.1 * mu + 4.0 * sigmaA) / 6.0;
    if (!std::isfinite(v)) return v;  // no axis: the caller has nothing to draw
    if (!(v > 0.0)) return 6.0;
    // Two significant digits in exponent notation; the leading digit, truncated, goes up by one.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1E", v);
    const int lead = buf[0] - '0';
    const int exponent = std::atoi(std::strchr(buf, 'E') + 1);
    return (lead + 1) * std::pow(10.0, exponent) * 6.0;
}

std::string TestGeneratorCommand(RunState& s) {
    const GeneratorHistogram h = TestSmearing(s.settings, s.rng);
    if (h.x.empty()) return "Smearing is too wide to show its distribution.";
    PlotHistogram(s.graph, h);
    return {};
}

GeneratorHistogram TestSmearing(const RunSettings& r, Rng& g) {
    constexpr int kBins = 1001;
    constexpr int kDraws = 100000;
    const double mu = r.sim.iNE;
    const double sigmaA = r.calc.eSmearingPercent.value * mu * 0.01 * kFwhmToSigma;
    const double w = 4.0 * sigmaA * 0.002;

    GeneratorHistogram h;
    h.kind = "Smearing";
    h.xCaption = "Number of photons in 4Pi";
    h.yCaption = "Number of events";
    h.x.resize(kBins);
    h.y.assign(kBins, 0.0);
    // Bin i (1..1001) is centred at mu + (i - 501) w.
    for (int i = 1; i <= kBins; ++i) h.x[i - 1] = mu + (i - 501) * w;
    h.xmin = 0;
    h.xmax = SmearingAxisMax(mu, sigmaA);
    // A width beyond what a 64-bit real holds (a smearing of some 1e300 %) gives neither bins nor
    // an axis: there is no histogram to draw.
    if (!std::isfinite(w) || !std::isfinite(h.xmax)) {
        h.x.clear();
        h.y.clear();
        return h;
    }
    for (int n = 0; n < kDraws; ++n) {
        const double value = g.Gaussian(sigmaA, mu);
        // The value goes to the bin whose centre is nearest to it.
        const int64_t i = w > 0.0 ? roundToInt((value - mu) / w + 501.0) : roundToInt(1000.0 * mu / h.xmax);
        if (i >= 1 && i <= kBins) h.y[i - 1] += 1.0;
    }
    h.ymin = 0;
    h.ymax = roundHalfEven(1.1 * *std::max_element(h.y.begin(), h.y.end()));
    return h;
}

}  // namespace zarp
