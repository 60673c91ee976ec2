/*
 * Binds the engine's simulation functions to the whole run state: small overloads collect
 * settings, tables and generator from RunState and forward to the engine function of the same
 * name. On top of them, the one-event command goes through guard, reconstruction preparation,
 * event set-up, context, optional capture step, event, display and log. The context is made from
 * the set-up, so the set-up has to be prepared first, and both must exist before the capture step
 * and the event. Once BeginRun has been called, every way out passes through EndRun.
 */
#include "session/simulation_commands.h"

#include "optics/expected_photoelectrons.h"
#include "optics/pm_response.h"
#include "reconstruction/lrf_generation.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/lrf_commands.h"
#include "session/pm_response_commands.h"
#include "session/reconstruction_runs.h"
#include "session/run_feedback.h"
#include "session/wavelength_commands.h"
#include "simulation/simulation_reports.h"

namespace zarp {

// The braces fill CaptureInputs by position, so the order here has to follow the order of its
// members.
CaptureInputs captureInputsOf(RunState& s) {
    return {s.physics,    s.settings.tracks, s.settings.drift,       s.settings.det,         s.pm,
            s.ProgramDir, *s.host,           s.flags.SimulationMode, s.flags.GeneratedLayout};
}

EventInputs eventInputsOf(RunState& s) {
    return {recInputsOf(s), s.signals, s.settings.sim.tbDisplayVerbosity, s.detView.mainOnSingle};
}

void PrepareEventSetup(RunState& s, EventSetup& setup, bool silent) {
    EnsureWavelengthTables(s);  // the averaged optics of a wavelength-resolved set-up
    const CaptureInputs capture = captureInputsOf(s);
    // The EventSetupInputs argument selects the engine's overload, so this call forwards and does
    // not recurse.
    PrepareEventSetup(
        EventSetupInputs{opticsInputsOf(s), s.pm, cogInputsOf(s), s.settings.sim, s.settings.calc, capture},
        setup, silent);
}

EventContext MakeEventContext(RunState& s, const EventSetup& setup) {
    return MakeEventContext(setup, s.rng, MakePhotonEvent(s), s.settings.sim.iSH, s.settings.sim.iSV);
}

bool SimulateEvent(RunState& s, EventContext& ctx) {
    return SimulateEvent(eventInputsOf(s), ctx);
}

CogPoint EventCoG(const RunState& s, const EventSetup& setup, const PmSignals& sg) {
    return EventCoG(s.pm, setup, sg);
}

void EnsureCaptureTables(RunState& s) {
    EnsureCaptureTables(captureInputsOf(s));
}

bool EnsureEventFile(RunState& s) {
    return EnsureEventFile(captureInputsOf(s));
}

bool CaptureEventPoint(RunState& s, EventSetup& setup, EventContext& ctx) {
    return CaptureEventPoint(captureInputsOf(s), setup, ctx);
}

bool SimulateSilentCogEvent(RunState& s, double x, double y, double& cogX, double& cogY) {
    // A fresh SilentEventSetup has ready == false, so this overload prepares the whole set-up on
    // every call. A loop of silent events should keep one shared object, as PrepareReconstruction
    // does.
    SilentEventSetup shared;
    return SimulateSilentCogEvent(s, shared, x, y, cogX, cogY);
}

bool SimulateSilentCogEvent(RunState& s, SilentEventSetup& shared, double x, double y, double& cogX,
                            double& cogY) {
    // These fields are the cache key: with the same active set and main PM the set-up is reused,
    // and moving MainPmX from 0 to 50 makes the next event prepare it again. A change to any other
    // input goes unnoticed, so a shared object must not outlive one evaluation.
    if (!shared.ready || shared.active != s.pm.Active || shared.mainPm != s.pm.MainPm ||
        shared.mainX != s.pm.MainPmX || shared.mainY != s.pm.MainPmY) {
        PrepareEventSetup(s, shared.setup, true);
        shared.ready = true;
        shared.active = s.pm.Active;
        shared.mainPm = s.pm.MainPm;
        shared.mainX = s.pm.MainPmX;
        shared.mainY = s.pm.MainPmY;
    }
    const EventSetup& setup = shared.setup;
    // The context is new for each event although the set-up is shared. Moving its source to (x, y)
    // leaves the user's iSH and iSV as they were.
    EventContext ctx = MakeEventContext(s, setup);
    ctx.sourceX = x;
    ctx.sourceY = y;
    SimulateEvent(s, ctx);
    // Both outputs are written even when a stop was requested, so the caller has to look at the
    // return value before using them.
    cogX = ctx.result.x;
    cogY = ctx.result.y;
    // The host gets its turn before the flag is read, so a stop requested during this call already
    // ends the evaluation at this event.
    s.host->processEvents();
    return !s.flags.StopRequested;
}

StretchEvaluation StretchEvaluationOf(RunState& s) {
    const auto& sim = s.settings.sim;
    return {s.pm, s.settings.det, s.settings.alg, s.view, s.flags.StretchReady, sim.iSH, sim.iSV, sim.iNN};
}

void RedrawDetector(RunState& s, const SimulationHooks& hooks) {
    // Runs even without a redraw hook, so the array state is brought up to date when no window is
    // attached.
    updateArrayForRedraw(s);
    if (hooks.redraw) hooks.redraw();
}

bool PrepareReconstruction(RunState& s, const SimulationHooks& hooks, bool experimentalData) {
    const int method = s.settings.sim.coAlgorithmSelector;
    // Only ML and LS need the LRFs. In experimental-data mode missing ones end the run with a
    // message; in simulation mode they are generated here.
    if ((method == kMaximumLikelihood || method == kLeastSquares) && !s.flags.LrfReady) {
        if (experimentalData) {
            s.host->message("Response is not ready!");
            return false;
        }
        // Cleared so that a stop requested during an earlier generation does not carry over into
        // this one.
        s.lrf.GenerationStopRequested = false;
        if (GenerateResponse(s, false) != GenerationOutcome::Done || !s.flags.LrfReady) return false;
    }
    if (method == kStretchedCoG) {
        // One shared set-up serves the whole stretch evaluation. The lambda holds it and s by
        // reference, so it must not be kept beyond this block.
        SilentEventSetup shared;
        const SilentCogEvent silent = [&s, &shared](double x, double y, double& cogX, double& cogY) {
            return SimulateSilentCogEvent(s, shared, x, y, cogX, cogY);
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
    // The clock starts before the reconstruction is prepared, so the time in the summary line
    // includes any LRF generation or stretch evaluation.
    const uint64_t startedMs = s.host->tickMs();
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
    // The context keeps only a pointer to this vector, so it has to live until the event is done.
    // With cbShowOrigins off it stays empty, and moving it into the view later removes the origins
    // of an earlier event.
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
    // Asked before the completion check, so the window is also shown for a stopped event that
    // enlarged the zone.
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
    // Starts at the reconstructed point because the hook corrects in place; without a correction
    // the corrected point equals the reconstructed one.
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
    // Read from the run state because the event worked on its signals, so this has to happen
    // before another event is simulated.
    rep.photons = s.signals.Photons;
    rep.energy = r.energy;
    rep.corrected = corrected;
    rep.corrX = corrX;
    rep.corrY = corrY;
    rep.leastSquares = sim.coAlgorithmSelector == kLeastSquares;
    rep.lsIterations = r.iterations;
    rep.summary = runSummaryLine(runSummaryOf(s, 1, s.host->tickMs() - startedMs));
    // Inserted before the automatic save, so the saved file already contains this event.
    s.log.insertAtTop(singleEventReport(rep));
    // 16.
    if (!s.AutoLog.empty() && !s.log.saveRtf(s.AutoLog))
        s.host->message("I/O error: cannot write file " + s.AutoLog);
    // Advanced after the report is built, so the report carries the numbers of this run. A failed
    // log save only shows a message; the command still counts as done.
    AdvanceRunCounters(s);
    RedrawDetector(s, hooks);
    return true;
}

}  // namespace zarp
