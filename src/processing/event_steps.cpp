/*
 * Turns the signals of one event into photoelectrons with a stretched CoG, and rates a position by
 * its energy factor and reduced chi-square on the LRF tables. ProcessPrepared comes first and
 * settles for each PM which table, sigma and gain apply; the LS event and the chi-square then read
 * it. It holds a reference to the setup and pointers into the LRF tables, so both must outlive it
 * unchanged.
 */
#include "processing/event_steps.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/numeric.h"

namespace zarp {

ProcessPrepared::ProcessPrepared(const ProcessSetup& setup) : s(setup) {
    const ResponseStore& r = s.lrf;
    const bool individual = r.UseIndividual;
    // Individual LRFs hold their PM's gain already: the fit is not told the gains then.
    lookup = PrepareLookup({r, s.pm, s.optics, s.pmShape, s.host}, PmFactorOptions{});
    for (int i = 1; i <= s.pm.Count && i <= kMaxPms; ++i) {
        gain[i] = s.conditioning.gain[i];
        // A PM needs both an individual response and an individual sigma; lacking either, it takes
        // the common pair, so the two are never mixed.
        own[i] = individual && i < static_cast<int>(r.IndividualResponses.size()) &&
                 i < static_cast<int>(r.IndividualSigmas.size());
        table[i] = own[i] ? r.IndividualResponses[i].data() : r.CommonResponse.data();
        sigma[i] = own[i] ? r.IndividualSigmas[i].data() : r.ResponseSigma.data();
        lookup.factor[i] = individual ? 1.0 : gain[i];
        if (s.pm.Active[i]) active[activeCount++] = i;
    }
    // The floor of 1 keeps the chi-square division defined with four or fewer active PMs; nine
    // give 5.
    dof = std::max(activeCount - 4, 1);
}

CogStep conditionedCog(const ProcessSetup& s, const ConditioningSetup& conditioning, const EventRecord& ev) {
    CogStep out;
    std::array<int32_t, kMaxPms + 1> hits{};
    out.c = ConditionEvent(
        conditioning, std::span<const double>(ev.Signal.data() + 1, static_cast<size_t>(s.pm.Count)), hits);
    if (out.c.w != 0.0) {
        out.x = out.c.sx / out.c.w * s.stretchX;
        out.y = out.c.sy / out.c.w * s.stretchY;
    }
    for (int i = 1; i <= kMaxPms; ++i) out.signal[i] = static_cast<double>(hits[static_cast<size_t>(i)]);
    return out;
}

LsEvent lsEventOf(const ProcessPrepared& p, const double* signal) {
    const ProcessSetup& s = p.s;
    return PrepareLsEvent({s.lrf, s.pm, s.optics, s.pmShape, s.host}, ChainSwitches{}, false, signal, p.gain);
}

EnergyChiSquare energyAndChiSquare(const ProcessPrepared& p, const double* signal, double x, double y,
                                   int method, double E) {
    const ProcessSetup& s = p.s;
    EnergyChiSquare out;
    if (!s.lrfReady) {
        out.ok = true;
        return out;
    }
    const int last = s.lrf.ResponseMaxIndex;
    int bin[kMaxPms];
    for (int j = 0; j < p.activeCount; ++j) {
        const int i = p.active[j];
        const double dx = s.pm.X[i] - x, dy = s.pm.Y[i] - y;
        const double b = roundHalfEven(std::sqrt(dx * dx + dy * dy) / kResponseBinUm);
        // Written as a negation so that a NaN distance is refused too, before the cast to int.
        // With 100 um bins a distance of 1240 um reads bin 12.
        if (!(b <= last)) return out;
        bin[j] = static_cast<int>(b);
    }
    if (method == kCenterOfGravity) {
        double measured = 0.0, expected = 0.0;
        for (int j = 0; j < p.activeCount; ++j) {
            const int i = p.active[j];
            measured += signal[i] / p.gain[i];
            expected += p.table[i][bin[j]];
        }
        E = measured / expected;
        if (!(E > 0.0)) return out;
    }
    const double sqrtE = std::sqrt(E);
    double chi2 = 0.0;
    for (int j = 0; j < p.activeCount; ++j) {
        const int i = p.active[j];
        // Individual tables already contain the gain, so only a signal compared with the common
        // table is divided by it.
        const double G = p.own[i] ? signal[i] : signal[i] / p.gain[i];
        const double diff = E * p.table[i][bin[j]] - G;
        const double den = sqrtE * p.sigma[i][bin[j]];
        chi2 += diff * diff / (den * den);
    }
    out.ok = true;
    out.energy = E;
    out.chi2 = chi2 / p.dof;
    return out;
}

}  // namespace zarp
