#include "physics/photon_yield.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/text_format.h"

namespace zarp {

void UpdateDerived(CalcSettings& c, int32_t iNE) {
    // The field rules keep all three factors positive, so both quotients are finite.
    c.PrimaryElectrons = c.Edit3.value / c.iW.value * c.eCollectionFactor.value;
    c.PhotonsPerElectron = iNE / c.PrimaryElectrons;
    // The drift window shows round(PrimaryElectrons) and PhotonsPerElectron once it exists.
}

void EstimateYield(CalcSettings& c, int32_t iNE) {
    if (c.iW.value == 0.0) return;
    const double photons =
        c.Edit3.value / c.iW.value * c.iGain.value * c.eCollectionFactor.value * c.iPhEl.value;
    c.eResult = formatGeneral(roundHalfEven(photons), 15);
    c.Button1Enabled = true;
    UpdateDerived(c, iNE);
}

std::optional<int32_t> AcceptedPhotons(const CalcSettings& c) {
    const std::optional<double> result = parseReal(c.eResult);
    if (!result) return std::nullopt;  // nothing estimated yet
    return static_cast<int32_t>(
        std::clamp(roundHalfEven(*result), 1.0, static_cast<double>(kMaxPhotonsPerNeutron)));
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

void SuggestPhEl(CalcSettings& c, double cf4Pressure, int32_t iNE, Host& host) {
    const double g = c.iGain.value;
    double p = cf4Pressure;
    if (g < 10.0) {
        host.message("Too small gain. No data!");
        return;
    }
    if (p < 1.0) {
        host.message("Too small CF4 pressure. No data!");
        return;
    }
    if (p > 5.0) {
        host.message("CF4 pressure is greater than 5 bar. Using 5 bar data!");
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
    EstimateYield(c, iNE);
}

void SuggestSmearing(CalcSettings& c, double cf4Pressure) {
    const double w = 3.1 * cf4Pressure;
    c.eSmearingPercent = TextValue{formatGeneral(w, 15), w};
}

Smearing PrepareSmearing(bool cbApplySmearingMain, const CalcSettings& c) {
    return Smearing{cbApplySmearingMain, c.eSmearingPercent.value / 100.0 * kFwhmToSigma};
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

GeneratorHistogram TestSmearing(int32_t iNE, const CalcSettings& c, Rng& g) {
    constexpr int kBins = 1001;
    constexpr int kDraws = 100000;
    const double mu = iNE;
    const double sigmaA = c.eSmearingPercent.value * mu * 0.01 * kFwhmToSigma;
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
