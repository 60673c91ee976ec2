/*
 * Gathers the parts of RunState that the optics, reconstruction and track code work on, and
 * forwards to overloads of the same names that take those parts. The chain switches are worked out
 * in one place and travel from there into the optics, centre-of-gravity and reconstruction inputs.
 * Inputs are built afresh at each call, so switches held from an earlier call do not follow later
 * edits. Calls that need the wavelength-averaged optics prepare those tables before building their
 * inputs.
 */
#include "session/engine_inputs.h"

#include "session/wavelength_commands.h"

namespace zarp {

// The angular and pulse-height switches need both the ticked box and loaded data, so a ticked box
// with nothing loaded counts as off; the other switches follow their boxes alone.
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
    c.wavelengthResolved = sim.cbWaveRes;
    return c;
}

OpticsInputs opticsInputsOf(const RunState& s) {
    return {s.settings.det, s.settings.optics, s.optics, chainSwitchesOf(s)};
}

void PreparePhotonTables(RunState& s, PhotonTables& t, bool regionLimit) {
    // Has to come before opticsInputsOf, since it may change the state the inputs are taken from.
    EnsureWavelengthTables(s);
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
    EnsureWavelengthTables(s);
    // An empty result leaves the former sum in place, so ExpectedTotal can belong to an earlier
    // point.
    if (const auto total = ExpectedPhotoelectronsAt(opticsInputsOf(s), s.pm, x0, y0))
        s.optics.ExpectedTotal = *total;
}

void ExpectedPhotoelectrons(RunState& s) {
    ExpectedPhotoelectronsAt(s, s.settings.sim.iSH, s.settings.sim.iSV);
}

CogInputs cogInputsOf(const RunState& s) {
    // The pulse-height choice goes in twice: within the chain switches it counts only with loaded
    // data, while the last value is the box as ticked.
    return {s.pm, s.settings.det, s.optics, s.signals, chainSwitchesOf(s), s.settings.sim.cbUsePHS};
}

double KnownFactor(const RunState& s, int k) {
    return KnownFactor(cogInputsOf(s), k);
}

double EventSignal(const RunState& s, int k) {
    return EventSignal(cogInputsOf(s), k);
}

CogPoint CenterOfGravity(const RunState& s) {
    return CenterOfGravity(cogInputsOf(s));
}

void CogOrigin(const RunState& s, double& x0, double& y0) {
    CogOrigin(s.pm, s.settings.det, x0, y0);
}

void StretchPoint(const RunState& s, double sx, double sy, double& x, double& y) {
    StretchPoint(s.pm, s.settings.det, sx, sy, x, y);
}

// Takes the boxes as ticked, so cbApplyAngular is recorded here even when no angular data is
// loaded, unlike in chainSwitchesOf. Mode2D comes from the LRF store and not from the settings.
LrfInputs lrfInputsOf(const RunState& s) {
    const auto& d = s.settings.det;
    const auto& sim = s.settings.sim;
    const auto& alg = s.settings.alg;
    LrfInputs in;
    in.iPMTtoMS = d.iPMTtoMS;
    in.iWindowThickness = d.iWindowThickness;
    in.iMStoWind = d.iMStoWind;
    in.iMSGCtoGrid = d.iMSGCtoGrid;
    in.iPMTd = d.iPMTd;
    in.cbPMTshape = d.cbPMTshape;
    in.cbxPMsi = d.cbxPMsi;
    // Pixels count for cbxPMsi 1 alone. With iPixelsSide 8 the value is 8 for cbxPMsi 1 and 0
    // otherwise, so editing an unused pixel count leaves these inputs equal.
    in.sipmPixelsSide = d.cbxPMsi == 1 ? d.iPixelsSide : 0;
    in.edarkCountProbability = d.edarkCountProbability.value;
    in.iNE = sim.iNE;
    in.eEffDP = sim.eEffDP.value;
    in.cbApplyAngular = sim.cbApplyAngular;
    in.cbKnowsAngle = sim.cbKnowsAngle;
    in.cbOutWin = sim.cbOutWin;
    in.cbWaveRes = sim.cbWaveRes;
    in.cbForce1Dresponse = alg.cbForce1Dresponse;
    in.cbForce2Dresponse = alg.cbForce2Dresponse;
    in.Mode2D = s.lrf.Mode2D;
    return in;
}

PmLabelSwitches pmLabelSwitchesOf(const RunState& s) {
    const auto& sim = s.settings.sim;
    PmLabelSwitches shown;
    shown.expected = sim.cbCompareAnalytic;
    shown.hits = sim.cbShowPMThits;
    shown.simulatedPe = sim.cbActualHits;
    // Either a single or a repeated run on show is enough for the result labels.
    shown.result = s.flags.SingleResultShown || s.flags.RepeatResultShown;
    return shown;
}

std::vector<PmLabel> singlePointPmLabels(const RunState& s) {
    return singlePointPmLabels(s.pm, s.signals.Hits, s.signals.Pe, pmLabelSwitchesOf(s));
}

LookupSource lookupSourceOf(const RunState& s) {
    return {s.lrf, s.pm, s.optics, s.settings.det.cbPMTshape, s.host};
}

PmFactorOptions reconstructionFactors(const RunState& s, bool loadedIndividual) {
    return reconstructionFactors(chainSwitchesOf(s), loadedIndividual);
}

LrfLookup PrepareLookup(const RunState& s, PmFactorOptions factors) {
    return PrepareLookup(lookupSourceOf(s), factors);
}

double ExpectedSignal(const RunState& s, int pm, double x, double y, double energyFactor, LookupKind kind,
                      PmFactorOptions factors) {
    return ExpectedSignal(lookupSourceOf(s), pm, x, y, energyFactor, kind, factors);
}

void ComputeSigmas(RunState& s) {
    ComputeSigmas(s.lrf);
}

void ComputeSlopes(RunState& s) {
    ComputeSlopes(s.lrf, s.pm, s.settings.alg.iDerAvRange);
}

TrackGas trackGas(const RunState& s) {
    return trackGas(s.settings.det, s.settings.tracks);
}

DepositionTables CurrentDepositionTables(const RunState& s) {
    return CurrentDepositionTables(s.physics, s.settings.det, s.settings.tracks, s.settings.sim.iNE);
}

// Dereferences s.host, so the host must be set before a generation or a reconstruction is
// prepared; lookupSourceOf passes the pointer itself.
GenerationInputs generationInputsOf(RunState& s) {
    return {s.lrf,
            s.pm,
            s.settings.alg,
            opticsInputsOf(s),
            s.settings.sim.coAlgorithmSelector == kLeastSquares,
            s.flags.LrfReady,
            s.view.lrfLengthText,
            *s.host};
}

RecInputs recInputsOf(RunState& s) {
    return {generationInputsOf(s), s.settings.alg, s.settings.sim.cbReconstructEnenrgy,
            s.settings.sim.iNumThreads, s.flags.SimulationMode};
}

GenerationOutcome GenerateResponse(RunState& s, bool extend, const GenerationRequest& request) {
    EnsureWavelengthTables(s);  // the averaged optics of a wavelength-resolved set-up
    return GenerateResponse(generationInputsOf(s), extend, request);
}

int GenerationSpanBins(const RunState& s, bool extend, std::optional<double> userSpanUm) {
    return GenerationSpanBins(s.settings.det, s.settings.alg, s.pm, s.lrf.ResponseMaxIndex, extend,
                              userSpanUm);
}

ElementGrid elementGridFor(const RunState& s) {
    return elementGridFor(s.settings.det, s.settings.alg);
}

// The declaration gives gain a default of null, so null is a normal value here and is handed on as
// it is.
LsEvent PrepareLsEvent(const RunState& s, const double* signal, const double* gain) {
    return PrepareLsEvent(lookupSourceOf(s), chainSwitchesOf(s), s.flags.SimulationMode, signal, gain);
}

double MlReducedChiSquare(const RunState& s, const double* signal, const double* gain, double x, double y,
                          double energyFactor) {
    return MlReducedChiSquare(s.lrf, s.pm, signal, gain, x, y, energyFactor);
}

// The last member is the address of cbParallelStreams inside s, so the result must not outlive the
// state.
UserDefaultFields userDefaultFieldsOf(RunState& s) {
    auto& m = s.settings.menu;
    return {m.Saveplacementonexit1,   m.Alwayssaveparametersonexit1, m.Alwaysloadparametersonprogramstart1,
            s.settings.sim.SimNumber, s.flags.AdvanceSimNumber,      &s.settings.sim.cbParallelStreams};
}

}  // namespace zarp
