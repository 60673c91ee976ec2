/*
 * Passes the yield window's settings, the photon number iNE and the CF4 pressure to the photon
 * yield functions, and marks results stale when a value the simulation uses has changed.
 */
#include "session/yield_commands.h"

#include "physics/photon_yield.h"
#include "view/histogram_plot.h"

namespace zarp {

void EstimateYield(RunState& s) {
    EstimateYield(s.settings.calc, s.settings.sim.iNE);
}

void AcceptYield(RunState& s) {
    const std::optional<int32_t> photons = AcceptedPhotons(s.settings.calc);
    // Without an acceptable photon number nothing changes, not even the derived values.
    if (!photons) return;
    const int32_t old = s.settings.sim.iNE;
    s.settings.sim.iNE = *photons;
    if (s.settings.sim.iNE != old && !s.flags.StartingUp) InvalidateResults(s);
    UpdateDerived(s);
}

void UpdateDerived(RunState& s) {
    UpdateDerived(s.settings.calc, s.settings.sim.iNE);
}

void SuggestPhEl(RunState& s) {
    SuggestPhEl(s.settings.calc, s.settings.det.iCF4P.value, s.settings.sim.iNE, *s.host);
}

void SuggestSmearing(RunState& s) {
    SuggestSmearing(s.settings.calc, s.settings.det.iCF4P.value);
    // The width affects results just when smearing is applied.
    if (s.settings.sim.cbApplySmearingMain && !s.flags.StartingUp) InvalidateResults(s);
}

std::string TestGeneratorCommand(RunState& s) {
    const GeneratorHistogram h = TestSmearing(s.settings.sim.iNE, s.settings.calc, s.rng);
    // An empty histogram signals failure; the graph then keeps its contents.
    if (h.x.empty()) return "Smearing is too wide to show its distribution.";
    PlotHistogram(s.graph, h);
    return {};
}

}  // namespace zarp
