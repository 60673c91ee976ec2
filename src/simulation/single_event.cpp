#include "simulation/single_event.h"

#include <cmath>

#include "core/text_format.h"
#include "optics/emission_batch.h"
#include "optics/expected_photoelectrons.h"
#include "optics/pm_response.h"
#include "physics/capture_drift.h"
#include "reconstruction/least_squares.h"
#include "reconstruction/lrf_generation.h"
#include "reconstruction/ml_search.h"
#include "simulation/neutron_capture.h"

namespace zarp {

void PrepareEventSetup(const EventSetupInputs& in, EventSetup& setup, bool silent) {
    const auto& det = in.optics.det;
    const auto& sim = in.sim;
    const CaptureInputs& cap = in.capture;
    PreparePhotonTables(in.optics, in.pm, setup.photons, true);
    setup.smearing = PrepareSmearing(sim.cbApplySmearingMain, in.calc);
    setup.iNE = sim.iNE;
    setup.anodes = det.cbAnodes && det.iAnodePitch > 0;
    setup.anodesVertical = det.lbAnodesOrientation == 0;
    setup.anodePitch = det.iAnodePitch;
    setup.anodeOffset = det.iAnodeOffset;
    setup.usePhs = setup.photons.phs;
    for (int k = 1; k <= in.pm.Count; ++k) setup.known[k] = KnownFactor(in.cog, k);
    setup.method = sim.coAlgorithmSelector;
    setup.reconstructEnergy = sim.cbReconstructEnenrgy;
    setup.silent = silent;

    const auto& drift = cap.drift;
    setup.tracks = false;
    if (sim.cbProtTrit || sim.cbDrift) EnsureCaptureTables(cap);
    if (sim.cbProtTrit) {
        setup.trackTables = CurrentDepositionTables(cap.physics, det, cap.tracks, sim.iNE);
        setup.tracks = setup.trackTables.ready();
        setup.trackRun = PrepareTrackRun(cap.tracks, trackGas(det, cap.tracks), setup.trackTables);
        setup.trackRun.driftGap = det.DriftGap();
        setup.trackRun.dt = drift.eDtrans.value;
        setup.trackRun.w = drift.eDriftSpeed.value;
        setup.trackRun.primaryElectrons = in.calc.PrimaryElectrons;
        setup.trackRun.iNE = sim.iNE;
    }
    setup.meanFreePath = 0.0;
    if (sim.cbDrift && cap.physics.capture.ready()) {
        const CaptureValues v = UpdateCaptureValues(
            cap.physics.capture, drift.eNeutrWave.value, drift.eTanX.value, drift.eTanY.value,
            det.eHe3pressure.value, det.eGasTemperature.value, det.DriftGap());
        setup.meanFreePath = v.meanFreePath;
    }
    setup.diffusion = sim.cbFsimEleDrift;
    setup.dt = drift.eDtrans.value;
    setup.w = drift.eDriftSpeed.value;
    setup.primaryElectrons = in.calc.PrimaryElectrons;
    setup.photonsPerElectron = in.calc.PhotonsPerElectron;
}

EventContext MakeEventContext(const EventSetup& setup, Rng& rng, const PhotonEvent& photon, double sourceX,
                              double sourceY) {
    EventContext ctx;
    ctx.setup = &setup;
    ctx.rng = &rng;
    ctx.photon = photon;
    ctx.sourceX = sourceX;
    ctx.sourceY = sourceY;
    ctx.result.x = ctx.result.y = 1000000.0;  // no result yet
    return ctx;
}

double SnapToAnode(double v, double pitch, double offset) {
    return roundHalfEven((v - offset) / pitch) * pitch + offset;
}

CogPoint EventCoG(const PmArray& pm, const EventSetup& setup, const PmSignals& sg) {
    return WeightedCoG(pm, sg, setup.usePhs, [&setup](int k) { return setup.known[k]; });
}

bool SimulateEvent(const EventInputs& in, EventContext& ctx) {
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
    const auto snap = [&su](double& x, double& y) {
        if (su.anodes) {
            if (su.anodesVertical)
                x = SnapToAnode(x, su.anodePitch, su.anodeOffset);
            else
                y = SnapToAnode(y, su.anodePitch, su.anodeOffset);
        }
    };
    const auto emit = [&](double x, double y, int32_t n) {
        snap(x, y);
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
        TrackEmission e;
        if (run.diffusion) {
            e = EmitTracks(run, tr, g, ctx.sourceX, ctx.sourceY, ctx.captureDepth, f, light, emit);
        } else {
            // No number is drawn between the segments: their light is one photon batch, each
            // segment's photons leaving from its own centre.
            EmissionBatch batch(su.photons, ctx.photon, g);
            const auto add = [&](double x, double y, int32_t n) {
                snap(x, y);
                if (ctx.origins) ctx.origins->push_back({x, y});
                batch.add(x, y, n);
            };
            e = EmitTracks(run, tr, g, ctx.sourceX, ctx.sourceY, ctx.captureDepth, f, light, add);
            batch.finish();
        }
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
    const CogPoint c = EventCoG(in.rec.generation.pm, su, sg);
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
        StretchPoint(in.rec.generation.pm, in.rec.generation.optics.det, in.rec.alg.eStrechX.value,
                     in.rec.alg.eStrechY.value, r.x, r.y);

    // 7. Energy with the CoG methods.
    if (su.reconstructEnergy && (su.method == kCenterOfGravity || su.method == kStretchedCoG)) {
        if (!CogEnergy(in.rec, r, c.sum)) {
            ctx.result = r;
            ctx.stopped = true;
            return false;
        }
        if (r.needsRunChange) {
            ctx.result = r;
            return true;
        }
        if (r.status == 1) in.rec.generation.host.fatal("Too short response array!");
    }

    // 8. Least squares from the CoG.
    if (su.method == kLeastSquares) {
        // The event's own signals: each event context of a parallel run has its own.
        const LsSimulatedOutcome o = ReconstructLsSimulated(in.rec, r.x, r.y, sg);
        r = o.result;
        if (o.generationStopped) {
            ctx.result = r;
            ctx.stopped = true;
            return false;
        }
    }

    // 9. Maximum likelihood from the CoG (or from the true source).
    if (su.method == kMaximumLikelihood) {
        MlSimulatedInput ml;
        ml.cogX = c.x;
        ml.cogY = c.y;
        ml.sourceX = ctx.sourceX;
        ml.sourceY = ctx.sourceY;
        ml.signals = &sg;
        const MlSimulatedOutcome o = ReconstructMlSimulated(in.rec, ml);
        r = o.result;
        if (o.zoneEnlarged) ctx.zoneEnlarged = true;
        if (o.generationStopped) {
            ctx.result = r;
            ctx.stopped = true;
            return false;
        }
    }

    ctx.result = r;
    if (r.needsRunChange) return true;  // the run redoes the event once the change is made
    // 10. The reconstructed point is marked on the detector view.
    // (The verbosity is read per event: the user may change it while a run goes on.)
    ctx.mark = in.verbosity > 0 && in.mainOnSingle;
    return true;
}

}  // namespace zarp
