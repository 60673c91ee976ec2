#include "session/engine_inputs.h"

namespace zarp {

ChainSwitches chainSwitchesOf(const RunState& s) {
    const auto& sim = s.settings.sim;
    ChainSwitches c;
    c.iNE = sim.iNE;
    c.effDP = sim.eEffDP.value;
    c.outputWindow = sim.cbOutWin;
    c.angular = sim.cbApplyAngular && s.flags.AngularLoaded;
    c.angularNorm = s.AngularNorm;
    c.knowsAngle = sim.cbKnowsAngle;
    c.area = sim.cbApplyArea;
    c.knowsArea = sim.cbKnowsArea;
    c.phs = sim.cbUsePHS && s.flags.PhsLoaded;
    c.gains = sim.cbuseGains;
    c.knowsGains = sim.cbKnowsGains;
    return c;
}

OpticsInputs opticsInputsOf(const RunState& s) {
    return {s.settings.det, s.settings.optics, s.optics, chainSwitchesOf(s)};
}

void PreparePhotonTables(RunState& s, PhotonTables& t, bool regionLimit) {
    PreparePhotonTables(opticsInputsOf(s), s.pm, t, regionLimit);
}

PhotonEvent MakePhotonEvent(RunState& s) {
    return MakePhotonEvent(s.settings.det, s.pm, s.signals);
}

SolidAngleOptions expectedPeOptions(const RunState& s) {
    return expectedPeOptions(opticsInputsOf(s));
}

int32_t ExpectedPeOfPm(const RunState& s, const SolidAngleOptions& o, int k, double x0, double y0) {
    return ExpectedPeOfPm(opticsInputsOf(s), s.pm, o, k, x0, y0);
}

void ExpectedPhotoelectronsAt(RunState& s, double x0, double y0) {
    if (const auto total = ExpectedPhotoelectronsAt(opticsInputsOf(s), s.pm, x0, y0))
        s.optics.ExpectedTotal = *total;
}

void ExpectedPhotoelectrons(RunState& s) {
    ExpectedPhotoelectronsAt(s, s.settings.sim.iSH, s.settings.sim.iSV);
}

UserDefaultFields userDefaultFieldsOf(RunState& s) {
    auto& m = s.settings.menu;
    return {m.Saveplacementonexit1, m.Alwayssaveparametersonexit1, m.Alwaysloadparametersonprogramstart1,
            s.settings.sim.SimNumber, s.flags.AdvanceSimNumber};
}

}  // namespace zarp
