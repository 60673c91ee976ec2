#include "simulation/single_event.h"

#include <cmath>

#include "core/text_format.h"
#include "optics/expected_photoelectrons.h"
#include "optics/pm_response.h"
#include "physics/capture_drift.h"
#include "reconstruction/least_squares.h"
#include "reconstruction/lrf_generation.h"
#include "reconstruction/ml_search.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/lrf_commands.h"
#include "session/pm_response_commands.h"
#include "session/reconstruction_runs.h"
#include "simulation/neutron_capture.h"
#include "simulation/simulation_reports.h"

namespace zarp {

void PrepareEventSetup(RunState& s, EventSetup& setup, bool silent) {
    const auto& det = s.settings.det;
    const auto& sim = s.settings.sim;
    PreparePhotonTables(s, setup.photons, true);
    setup.smearing = PrepareSmearing(s.settings.sim.cbApplySmearingMain, s.settings.calc);
    setup.iNE = sim.iNE;
    setup.anodes = det.cbAnodes && det.iAnodePitch > 0;
    setup.anodesVertical = det.lbAnodesOrientation == 0;
    setup.anodePitch = det.iAnodePitch;
    setup.anodeOffset = det.iAnodeOffset;
    setup.usePhs = setup.photons.phs;
    for (int k = 1; k <= s.pm.Count; ++k) setup.known[k] = KnownFactor(s, k);
    setup.method = sim.coAlgorithmSelector;
    setup.reconstructEnergy = sim.cbReconstructEnenrgy;
    setup.silent = silent;

    const auto& drift = s.settings.drift;
    setup.tracks = false;
    if (sim.cbProtTrit || sim.cbDrift) EnsureCaptureTables(s);
    if (sim.cbProtTrit) {
        setup.trackTables = CurrentDepositionTables(s);
        setup.tracks = setup.trackTables.ready();
        setup.trackRun = PrepareTrackRun(s.settings.tracks, trackGas(s), setup.trackTables);
        setup.trackRun.driftGap = det.DriftGap();
        setup.trackRun.dt = drift.eDtrans.value;
        setup.trackRun.w = drift.eDriftSpeed.value;
        setup.trackRun.primaryElectrons = s.settings.calc.PrimaryElectrons;
        setup.trackRun.iNE = sim.iNE;
    }
    setup.meanFreePath = 0.0;
    if (sim.cbDrift && s.physics.capture.ready()) {
        const CaptureValues v = UpdateCaptureValues(
            s.physics.capture, drift.eNeutrWave.value, drift.eTanX.value, drift.eTanY.value,
            det.eHe3pressure.value, det.eGasTemperature.value, det.DriftGap());
        setup.meanFreePath = v.meanFreePath;
    }
    setup.diffusion = sim.cbFsimEleDrift;
    setup.dt = drift.eDtrans.value;
    setup.w = drift.eDriftSpeed.value;
    setup.primaryElectrons = s.settings.calc.PrimaryElectrons;
    setup.photonsPerElectron = s.settings.calc.PhotonsPerElectron;
}

EventContext MakeEventContext(RunState& s, const EventSetup& setup) {
    EventContext ctx;
    ctx.setup = &setup;
    ctx.rng = &s.rng;
    ctx.photon = MakePhotonEvent(s);
    ctx.sourceX = s.settings.sim.iSH;
    ctx.sourceY = s.settings.sim.iSV;
    ctx.result.x = ctx.result.y = 1000000.0;  // no result yet
    return ctx;
}

double SnapToAnode(double v, double pitch, double offset) {
    return roundHalfEven((v - offset) / pitch) * pitch + offset;
}

CogPoint EventCoG(const RunState& s, const EventSetup& setup, const PmSignals& sg) {
    return WeightedCoG(s.pm, sg, setup.usePhs, [&setup](int k) { return setup.known[k]; });
}

bool SimulateEvent(RunState& s, EventContext& ctx) {
    const EventSetup& su = *ctx.setup;
    Rng& g = *ctx.rng;
    PmSignals& sg = *ctx.photon.signals;

    // 1. Signals and fired pixels of the previous event are cleared.
    ResetPhotonEvent(su.photons, ctx.photon);

    // 2. The light of this event.
    const double f = SmearingFactor(su.smearing, g);
    sg.Photons = EventPhotons(su.iNE, f);

    // 3. The light: the electrons' light leaves the MSGC at the anode strip they end on; only the
    //    half of the emission that travels towards the PM plane is followed.
    const auto emit = [&](double x, double y, int32_t n) {
        if (su.anodes) {
            if (su.anodesVertical)
                x = SnapToAnode(x, su.anodePitch, su.anodeOffset);
            else
                y = SnapToAnode(y, su.anodePitch, su.anodeOffset);
        }
        if (ctx.origins) ctx.origins->push_back({x, y});
        TracePhotons(su.photons, ctx.photon, g, x, y, n);
    };
    if (su.tracks) {
        // Segment by segment along the proton and the triton; the border test needs the depth.
        TrackRun run = su.trackRun;
        run.capture = ctx.captured;
        run.diffusion = su.diffusion && ctx.captured;
        ElectronLight light(su.photonsPerElectron, f);
        const EventTracks tr = DrawTracks(run, g);
        const TrackEmission e =
            EmitTracks(run, tr, g, ctx.sourceX, ctx.sourceY, ctx.captureDepth, f, light, emit);
        if (ctx.captured) sg.Photons = static_cast<int32_t>(std::max(0.0, roundHalfEven(2.0 * e.light)));
    } else if (su.diffusion && ctx.captured) {
        // The electrons spread on their way from the capture depth to the MSGC.
        ElectronLight light(su.photonsPerElectron, f);
        DiffusePointEvent(DiffusionSigma(su.dt, ctx.captureDepth, su.w),
                          ElectronLight::Electrons(su.primaryElectrons), ctx.sourceX, ctx.sourceY, g, light,
                          emit);
    } else {
        if (su.anodes) {
            if (su.anodesVertical)
                ctx.sourceX = SnapToAnode(ctx.sourceX, su.anodePitch, su.anodeOffset);
            else
                ctx.sourceY = SnapToAnode(ctx.sourceY, su.anodePitch, su.anodeOffset);
        }
        const double x0 = ctx.sourceX, y0 = ctx.sourceY;
        if (ctx.origins) ctx.origins->push_back({x0, y0});
        const int32_t n = PointPhotonsTowardsPm(su.iNE, f);
        TracePhotons(su.photons, ctx.photon, g, x0, y0, n);
    }

    // 4. Dark counts, photoelectrons, gains and amplitudes.
    FormSignals(su.photons, ctx.photon, g);

    // 5. Centre of gravity.
    const CogPoint c = EventCoG(s, su, sg);
    sg.SumWeight = c.sum;
    ctx.cogSum = c.sum;
    RecResult r;
    r.method = su.method;
    r.x = c.x;
    r.y = c.y;
    r.status = 0;
    ctx.result = r;
    if (su.silent) return true;

    // 6. Stretched CoG.
    if (su.method == kStretchedCoG)
        StretchPoint(s, s.settings.alg.eStrechX.value, s.settings.alg.eStrechY.value, r.x, r.y);

    // 7. Energy with the CoG methods.
    if (su.reconstructEnergy && (su.method == kCenterOfGravity || su.method == kStretchedCoG)) {
        if (!CogEnergy(s, r, c.sum)) {
            ctx.result = r;
            ctx.stopped = true;
            return false;
        }
        if (r.status == 1) s.host->fatal("Too short response array!");
    }

    // 8. Least squares from the CoG.
    if (su.method == kLeastSquares) {
        const LsSimulatedOutcome o = ReconstructLsSimulated(s, r.x, r.y);
        r = o.result;
        if (o.generationStopped) {
            ctx.result = r;
            ctx.stopped = true;
            return false;
        }
    }

    // 9. Maximum likelihood from the CoG (or from the true source).
    if (su.method == kMaximumLikelihood) {
        MlSimulatedInput in;
        in.cogX = c.x;
        in.cogY = c.y;
        in.sourceX = ctx.sourceX;
        in.sourceY = ctx.sourceY;
        const MlSimulatedOutcome o = ReconstructMlSimulated(s, in);
        r = o.result;
        if (o.zoneEnlarged) ctx.zoneEnlarged = true;
        if (o.generationStopped) {
            ctx.result = r;
            ctx.stopped = true;
            return false;
        }
    }

    ctx.result = r;
    // 10. The reconstructed point is marked on the detector view.
    // (The verbosity is read per event: the user may change it while a run goes on.)
    ctx.mark = s.settings.sim.tbDisplayVerbosity > 0 && s.detView.mainOnSingle;
    return true;
}

bool SimulateSilentCogEvent(RunState& s, double x, double y, double& cogX, double& cogY) {
    EventSetup setup;
    PrepareEventSetup(s, setup, true);
    EventContext ctx = MakeEventContext(s, setup);
    ctx.sourceX = x;
    ctx.sourceY = y;
    SimulateEvent(s, ctx);
    cogX = ctx.result.x;
    cogY = ctx.result.y;
    s.host->processEvents();
    return !s.flags.StopRequested;
}

StretchEvaluation StretchEvaluationOf(RunState& s) {
    const auto& sim = s.settings.sim;
    return {s.pm, s.settings.det, s.settings.alg, s.view, s.flags.StretchReady, sim.iSH, sim.iSV, sim.iNN};
}

void RedrawDetector(RunState& s, const SimulationHooks& hooks) {
    updateArrayForRedraw(s);
    if (hooks.redraw) hooks.redraw();
}

bool PrepareReconstruction(RunState& s, const SimulationHooks& hooks, bool experimentalData) {
    const int method = s.settings.sim.coAlgorithmSelector;
    if ((method == kMaximumLikelihood || method == kLeastSquares) && !s.flags.LrfReady) {
        if (experimentalData) {
            s.host->message("Response is not ready!");
            return false;
        }
        s.lrf.GenerationStopRequested = false;
        if (GenerateResponse(s, false) != GenerationOutcome::Done || !s.flags.LrfReady) return false;
    }
    if (method == kStretchedCoG) {
        const SilentCogEvent silent = [&s](double x, double y, double& cogX, double& cogY) {
            return SimulateSilentCogEvent(s, x, y, cogX, cogY);
        };
        if (!PrepareStretch(StretchEvaluationOf(s), method, silent, hooks.stretchProgress)) return false;
    } else if (method == kLeastSquares) {
        PrepareLeastSquaresTables(s);
    }
    return true;
}

namespace {

// Expected photoelectrons of the source for the PM labels and the solid-angle sigma.
void computeExpected(RunState& s) {
    if (s.settings.det.cbxPMsi == 1)
        ExpectedPhotoelectronsSipm(s);
    else
        ExpectedPhotoelectrons(s);
}

}  // namespace

bool SimulateOneEventCommand(RunState& s, const SimulationHooks& hooks) {
    auto& sim = s.settings.sim;
    // 1.
    if (hooks.resetProcessedData) hooks.resetProcessedData();
    // 2.
    if (!s.canStartRun()) return false;
    // 3.
    s.flags.SingleResultShown = false;
    s.flags.RepeatResultShown = false;
    ApplyPendingSimNumberAdvance(s);
    // 4.
    const bool experimentalData = !s.flags.SimulationMode;
    BeginRun(s, 0);
    ResetSearchZoneColour(s);
    s.detView.clearResults();
    // 5., 6.
    if (!PrepareReconstruction(s, hooks, experimentalData)) {
        EndRun(s);
        return false;
    }
    // 7.
    RedrawDetector(s, hooks);
    // 8.
    EventSetup setup;
    PrepareEventSetup(s, setup, false);
    EventContext ctx = MakeEventContext(s, setup);
    std::vector<ViewPoint> origins;
    if (sim.cbShowOrigins) ctx.origins = &origins;
    // 9.
    if (sim.cbDrift && !CaptureEventPoint(s, setup, ctx)) {
        EndRun(s);
        RedrawDetector(s, hooks);
        return false;
    }
    // 10.
    const bool completed = SimulateEvent(s, ctx);
    if (ctx.zoneEnlarged && hooks.showAlgorithmsWindow) hooks.showAlgorithmsWindow();
    if (!completed) {
        s.flags.StopRequested = true;  // the results of a stopped event are not shown
        EndRun(s);
        RedrawDetector(s, hooks);
        return false;
    }
    // 11.
    s.flags.SingleResultShown = true;
    const RecResult& r = ctx.result;
    double corrX = r.x, corrY = r.y;
    const bool corrected = sim.cbShowCorrected && hooks.correct;
    if (corrected) hooks.correct(s, corrX, corrY);
    s.detView.hasReconstructed = true;
    s.detView.reconstructed = {r.x, r.y};
    s.detView.hasCorrected = corrected;
    s.detView.corrected = {corrX, corrY};
    s.detView.photonOrigins = std::move(origins);
    if (ctx.mark && hooks.markPoint) hooks.markPoint(r.x, r.y);
    // 12. The source is the user's setting throughout; the event moved only its own copy.
    // 13.
    if (sim.cbCompareAnalytic) {
        computeExpected(s);
        RedrawDetector(s, hooks);
    }
    if (!sim.cbShowOrigins) RedrawDetector(s, hooks);
    // 14.
    EndRun(s);
    // 15.
    SingleEventReport rep;
    rep.simNumber = sim.SimNumber;
    rep.runNumber = s.RunNumber;
    rep.sourceX = sim.iSH;
    rep.sourceY = sim.iSV;
    rep.recX = r.x;
    rep.recY = r.y;
    rep.withEnergy = sim.cbReconstructEnenrgy;
    rep.photons = s.signals.Photons;
    rep.energy = r.energy;
    rep.corrected = corrected;
    rep.corrX = corrX;
    rep.corrY = corrY;
    rep.leastSquares = sim.coAlgorithmSelector == kLeastSquares;
    rep.lsIterations = r.iterations;
    s.log.insertAtTop(singleEventReport(rep));
    // 16.
    if (!s.AutoLog.empty() && !s.log.saveRtf(s.AutoLog))
        s.host->message("I/O error: cannot write file " + s.AutoLog);
    AdvanceRunCounters(s);
    RedrawDetector(s, hooks);
    return true;
}

}  // namespace zarp
