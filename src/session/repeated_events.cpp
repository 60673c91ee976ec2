#include "session/repeated_events.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/text_format.h"
#include "optics/expected_photoelectrons.h"
#include "reconstruction/lrf_generation.h"
#include "reconstruction/ml_search.h"
#include "session/engine_inputs.h"
#include "session/lrf_commands.h"
#include "session/parameter_file.h"
#include "session/reconstruction_runs.h"
#include "session/result_files.h"
#include "session/run_feedback.h"
#include "session/simulation_commands.h"
#include "simulation/ordered_workers.h"
#include "simulation/run_partial.h"
#include "simulation/run_statistics.h"
#include "simulation/simulation_reports.h"

namespace zarp {

namespace {

// The gauge's percent after event i of n; the counter beside the gauge notes i of n as well.
int progressOf(RepeatRunStats& r, int64_t i, int64_t n) {
    r.eventsDone = static_cast<int32_t>(i);
    r.eventsTotal = static_cast<int32_t>(n);
    if (r.progressStage == 0) return static_cast<int>(roundToInt(static_cast<double>(i) / n * 100.0));
    return static_cast<int>(roundToInt(static_cast<double>(i) / n * 20.0 + 20.0 * (r.progressStage - 1)));
}

// ---- reproducible parallel streams ---------------------------------------------------------------
//
// Every event draws from the Philox stream of its number under (seSeed, RunNumber), so it can be
// simulated on any thread. What the events of a run change for the events after them - the LRF made
// or lengthened, the ML search zone enlarged - is decided in event order: the workers reconstruct
// with those changes deferred, and an event that needs one comes back marked. The merge then stops
// the workers, drops the results of the later events (they were made with the old LRF or zone),
// simulates the marked event once more on its own thread with the change allowed, and starts the
// workers again after it. The event is the same event in both passes (same stream), so the run is
// the run a single thread makes event after event, for any number of threads. One thread simulates
// event after event directly, changes allowed, which is the same run.

// One event context: its generator, signals and SiPM pixel maps.
struct StreamContext {
    Rng rng;
    PmSignals signals;
    std::array<std::vector<uint8_t>, kMaxPms + 1> pixels;
    PhotonEvent photon;

    explicit StreamContext(const PhotonTables& t) {
        photon.signals = &signals;
        if (!t.sipm) return;
        for (int k = 1; k <= t.count && k <= kMaxPms; ++k) {
            pixels[k].assign(static_cast<size_t>(kPixelMapSide) * kPixelMapSide, 0);
            photon.pixels[k] = pixels[k].data();
        }
    }
};

// What the merge takes of one event.
struct StreamEvent {
    bool completed = true;  // false: a generation the event needed was stopped, or the capture failed
    bool zoneEnlarged = false;
    RecResult result;
    PmSignals signals;
};

using StreamMerge = std::function<bool(int64_t number, const StreamEvent& e)>;

// The host of the workers: only the window thread may show a message, so whatever an event would
// show (an internal error it cannot go on from) sends the event back to the merge, which simulates
// it again on the window thread, where the message is shown as in a run of one thread.
struct NeedsWindowThread {};
class WorkerHost final : public Host {
public:
    void message(const std::string&) override { throw NeedsWindowThread{}; }
    bool askYesNo(const std::string&) override { throw NeedsWindowThread{}; }
    bool askAbortIgnore(const std::string&) override { throw NeedsWindowThread{}; }
    std::optional<std::string> inputNumber(const std::string&, const std::string&,
                                           const std::string&) override {
        throw NeedsWindowThread{};
    }
    std::optional<std::string> openFileDialog(const FileDialogRequest&) override {
        throw NeedsWindowThread{};
    }
    std::optional<std::string> saveFileDialog(const FileDialogRequest&) override {
        throw NeedsWindowThread{};
    }
    void processEvents() override {}
    LocalDateTime now() override { throw NeedsWindowThread{}; }
    uint64_t tickMs() override { throw NeedsWindowThread{}; }
    void openInViewer(const std::string&) override { throw NeedsWindowThread{}; }
    int processorCount() override { throw NeedsWindowThread{}; }
    int screenHeight() override { throw NeedsWindowThread{}; }
    std::optional<HostImage> decodeImage(const std::string&) override { throw NeedsWindowThread{}; }
    void runBracketChanged(bool) override { throw NeedsWindowThread{}; }
    WindowPlacement captureWindowPlacement() override { throw NeedsWindowThread{}; }
    void applyWindowPlacement(const WindowPlacement&) override { throw NeedsWindowThread{}; }
};

// The workers: iNumThreads, one in capture mode (the capture step moves the run's active PMs and the
// event file's index from event to event).
int streamThreads(const RunState& s) {
    if (s.settings.sim.cbDrift) return 1;
    return std::clamp<int32_t>(s.settings.sim.iNumThreads, 1, 64);
}

// Events first + 1 .. first + count in their streams into `part`; merged(number, event) runs after
// each event on the calling thread, in event order, and ends the run when it returns false.
bool streamEvents(RunState& s, int64_t first, int64_t count, const SimulationHooks& hooks,
                  const RepeatOptions& options, RunPartial& part, const StreamMerge& merged) {
    const auto& sim = s.settings.sim;
    EventSetup setup;
    PrepareEventSetup(s, setup, false);
    if (options.anodesOff) setup.anodes = false;
    const double x0 = options.ownSource ? options.sourceX : sim.iSH;
    const double y0 = options.ownSource ? options.sourceY : sim.iSV;
    const bool capture = sim.cbDrift;
    const auto seed = static_cast<uint32_t>(sim.seSeed);
    const auto run = static_cast<uint32_t>(s.RunNumber);
    const bool stoppable = options.singlePoint;

    part = RunPartial{};
    part.first = first;
    part.maximumLikelihood = setup.method == kMaximumLikelihood;
    part.start = runLevelStateOf(s);

    // The event that cannot be reconstructed at the full span of the LRF is skipped, as the guarded
    // variant does, with one thread too: what a run gives does not depend on its thread count.
    RecInputs rec = recInputsOf(s);
    rec.threads = std::max<int32_t>(rec.threads, 2);
    const EventInputs direct{rec, s.signals, sim.tbDisplayVerbosity, s.detView.mainOnSingle};
    WorkerHost workerHost;
    const GenerationInputs& g = rec.generation;
    RecInputs deferredRec{
        {g.lrf, g.pm, g.alg, g.optics, g.leastSquares, g.lrfReady, g.lrfLengthText, workerHost},
        rec.alg,
        rec.reconstructEnergy,
        rec.threads,
        rec.simulationMode,
        true};
    // The mark on the detector view is decided at the merge, with the verbosity of that moment.
    const int noVerbosity = 0;
    const bool noMark = false;
    const EventInputs deferred{deferredRec, s.signals, noVerbosity, noMark};

    auto simulate = [&](StreamContext& c, const EventInputs& in, int64_t index, StreamEvent& out) {
        c.rng.StartEventStream(seed, run, options.streamOffset + static_cast<uint64_t>(index) + 1);
        EventContext ctx = MakeEventContext(setup, c.rng, c.photon, x0, y0);
        out.zoneEnlarged = false;
        out.completed = !(capture && !CaptureEventPoint(s, setup, ctx)) && SimulateEvent(in, ctx);
        out.zoneEnlarged = ctx.zoneEnlarged;
        out.result = ctx.result;
        out.signals = c.signals;
    };
    auto mergeOne = [&](int64_t index, const StreamEvent& e) {
        if (!e.completed) {
            s.flags.StopRequested = true;
            return false;
        }
        if (e.zoneEnlarged && hooks.showAlgorithmsWindow) hooks.showAlgorithmsWindow();
        addRunEvent(part, e.result.x, e.result.y, e.result.energyFactor, e.signals, s.pm.Count);
        return merged(index + 1, e);
    };
    auto finish = [&](bool ok) {
        part.end = runLevelStateOf(s);
        return ok;
    };

    const int64_t end = first + count;
    const int threads = streamThreads(s);
    StreamContext own(setup.photons);
    StreamEvent redo;
    if (threads <= 1) {
        for (int64_t i = first; i < end; ++i) {
            simulate(own, direct, i, redo);
            if (!mergeOne(i, redo)) return finish(false);
        }
        return finish(true);
    }

    const int window = 8 * threads;
    std::vector<std::unique_ptr<StreamContext>> contexts;
    for (int w = 0; w < threads; ++w) contexts.push_back(std::make_unique<StreamContext>(setup.photons));
    std::vector<StreamEvent> slots(window);
    OrderedWorkers pool(threads, window, [&](int w, int64_t i, int slot) {
        StreamEvent& e = slots[slot];
        try {
            simulate(*contexts[w], deferred, i, e);
        } catch (const NeedsWindowThread&) {
            e.completed = true;
            e.result.needsRunChange = true;
        }
    });
    // Window events keep the gauge and "Stop" alive while the next event is still being simulated.
    const auto idle = [&] {
        s.host->processEvents();
        return !(stoppable && s.flags.StopRequested);
    };
    pool.start(first, end);
    for (int64_t i = first; i < end; ++i) {
        const int slot = pool.await(i, idle);
        if (slot < 0) return finish(false);
        if (slots[slot].completed && slots[slot].result.needsRunChange) {
            pool.halt();
            simulate(own, direct, i, redo);
            const bool goOn = mergeOne(i, redo);
            if (!goOn) return finish(false);
            pool.start(i + 1, end);
            continue;
        }
        const bool goOn = mergeOne(i, slots[slot]);
        pool.release(i);
        if (!goOn) return finish(false);
    }
    return finish(true);
}

// RepeatEvents in reproducible parallel streams: the same registration, sums and statistics as the
// classic loop, made at the merge in event order.
bool repeatInStreams(RunState& s, int32_t n, const SimulationHooks& hooks, const RepeatOptions& options) {
    RepeatRunStats& st = s.repeat;
    if (options.singlePoint) {
        st.SumHits.fill(0);
        st.SumPe.fill(0);
    }
    const int32_t stored = std::min<int32_t>(n, kMaxEventsPerLocation);
    const StreamMerge merged = [&](int64_t i, const StreamEvent& e) {
        const RecResult& r = e.result;
        if (r.method == kMaximumLikelihood) st.lastMlEnergyFactor = r.energyFactor;
        if (i <= stored) {
            s.RunX[i - 1] = r.x;
            s.RunY[i - 1] = r.y;
        }
        // The run state shows the last event's signals, as after the classic loop.
        s.signals = e.signals;
        if (!options.singlePoint) {
            s.view.progressPercent = progressOf(st, i, n);
            return true;
        }
        if (st.registering) {
            if (!s.ScreenBins.created) s.host->fatal(kScreenBinsMissing);
            s.events.records.emplace_back(static_cast<int32_t>(i), r.x, r.y, st.lastMlEnergyFactor, 0.0, 0.0);
            countInScreenBins(s.ScreenBins, s.detView, r.x, r.y);
        }
        if (s.settings.sim.tbDisplayVerbosity > 0 && s.detView.mainOnSingle && hooks.markPoint)
            hooks.markPoint(r.x, r.y);
        for (int k = 1; k <= s.pm.Count; ++k) {
            st.SumHits[k] += e.signals.Hits[k];
            st.SumPe[k] += e.signals.Pe[k];
        }
        s.view.progressPercent = progressOf(st, i, n);
        s.host->processEvents();
        return !s.flags.StopRequested;
    };
    RunPartial part;
    if (!streamEvents(s, 0, n, hooks, options, part, merged)) return false;
    st.events = stored;
    const MeanSigma m = runPartialStatistics(part);
    st.meanX = m.meanX;
    st.meanY = m.meanY;
    st.sigmaX = m.sigmaX;
    st.sigmaY = m.sigmaY;
    return true;
}

}  // namespace

RunLevelState runLevelStateOf(const RunState& s) {
    return {s.settings.alg.seSearchZone, s.lrf.ResponseMaxIndex, s.flags.LrfReady};
}

bool RepeatEventsRange(RunState& s, int32_t n, int64_t first, int64_t count, RunPartial& part,
                       const SimulationHooks& hooks, const RepeatOptions& options) {
    if (n < 1) n = 1;
    first = std::clamp<int64_t>(first, 0, n);
    count = std::clamp<int64_t>(count, 0, n - first);
    RepeatRunStats& st = s.repeat;
    return streamEvents(s, first, count, hooks, options, part, [&](int64_t i, const StreamEvent&) {
        s.view.progressPercent = progressOf(st, i, n);
        return !(options.singlePoint && s.flags.StopRequested);
    });
}

bool RepeatEvents(RunState& s, int32_t n, const SimulationHooks& hooks, const RepeatOptions& options) {
    auto& sim = s.settings.sim;
    RepeatRunStats& st = s.repeat;
    if (n < 1) n = 1;
    if (sim.cbParallelStreams) return repeatInStreams(s, n, hooks, options);
    if (options.singlePoint) {
        st.SumHits.fill(0);
        st.SumPe.fill(0);
    }
    EventSetup setup;
    PrepareEventSetup(s, setup, false);
    if (options.anodesOff) setup.anodes = false;
    EventContext ctx = MakeEventContext(s, setup);
    const double x0 = options.ownSource ? options.sourceX : sim.iSH;
    const double y0 = options.ownSource ? options.sourceY : sim.iSV;
    const bool capture = sim.cbDrift;
    // Positions beyond the buffer (long factor runs) still count in the sums; their spread is then
    // taken from the sums of squares.
    const int32_t stored = std::min<int32_t>(n, kMaxEventsPerLocation);
    double sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumYY = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        ctx.sourceX = x0;
        ctx.sourceY = y0;
        ctx.mark = false;
        ctx.captured = false;
        if (capture && !CaptureEventPoint(s, setup, ctx)) {
            s.flags.StopRequested = true;
            return false;
        }
        if (!SimulateEvent(s, ctx)) {
            s.flags.StopRequested = true;
            return false;
        }
        if (ctx.zoneEnlarged && hooks.showAlgorithmsWindow) {
            ctx.zoneEnlarged = false;
            hooks.showAlgorithmsWindow();
        }
        const RecResult& r = ctx.result;
        if (r.method == kMaximumLikelihood) st.lastMlEnergyFactor = r.energyFactor;
        if (i <= stored) {
            s.RunX[i - 1] = r.x;
            s.RunY[i - 1] = r.y;
        }
        sumX += r.x;
        sumY += r.y;
        sumXX += r.x * r.x;
        sumYY += r.y * r.y;
        if (options.singlePoint) {
            if (st.registering) {
                if (!s.ScreenBins.created) s.host->fatal(kScreenBinsMissing);
                s.events.records.emplace_back(i, r.x, r.y, st.lastMlEnergyFactor, 0.0, 0.0);
                countInScreenBins(s.ScreenBins, s.detView, r.x, r.y);
            }
            if (ctx.mark && hooks.markPoint) hooks.markPoint(r.x, r.y);
            const PmSignals& sg = *ctx.photon.signals;
            for (int k = 1; k <= s.pm.Count; ++k) {
                st.SumHits[k] += sg.Hits[k];
                st.SumPe[k] += sg.Pe[k];
            }
            s.view.progressPercent = progressOf(st, i, n);
            s.host->processEvents();
            if (s.flags.StopRequested) return false;
        } else {
            s.view.progressPercent = progressOf(st, i, n);
        }
    }
    st.events = stored;
    if (n <= kMaxEventsPerLocation) {
        const MeanSigma m = meanAndSigma(s.RunX.data(), s.RunY.data(), n);
        st.meanX = m.meanX;
        st.meanY = m.meanY;
        st.sigmaX = m.sigmaX;
        st.sigmaY = m.sigmaY;
    } else {
        st.meanX = sumX / n;
        st.meanY = sumY / n;
        st.sigmaX = std::sqrt(std::max(0.0, (sumXX - n * st.meanX * st.meanX) / (n - 1)));
        st.sigmaY = std::sqrt(std::max(0.0, (sumYY - n * st.meanY * st.meanY) / (n - 1)));
    }
    return true;
}

bool MeasureDistortionFactors(RunState& s, const SimulationHooks& hooks, double& kx, double& ky) {
    const auto& sim = s.settings.sim;
    const auto& det = s.settings.det;
    double X0 = sim.iSH, Y0 = sim.iSV;
    RepeatOptions step;
    step.ownSource = true;
    if (det.cbAnodes && det.iAnodePitch > 0) {
        if (det.lbAnodesOrientation == 0)
            X0 = SnapToAnode(X0, det.iAnodePitch, det.iAnodeOffset);
        else
            Y0 = SnapToAnode(Y0, det.iAnodePitch, det.iAnodeOffset);
        step.anodesOff = true;
    }
    const double l = s.settings.dc.seAreaCross;
    const int32_t m = s.settings.dc.seCrossEvents;
    auto runAt = [&](int stage, double x, double y, double& meanX, double& meanY) {
        s.repeat.progressStage = stage;
        // In parallel streams each step draws numbers of its own, apart from the run's events.
        step.streamOffset = static_cast<uint64_t>(stage) << 40;
        // The step's source on the 1 um grid of the source fields.
        step.sourceX = static_cast<int32_t>(roundToInt(x));
        step.sourceY = static_cast<int32_t>(roundToInt(y));
        const bool ok = RepeatEvents(s, m, hooks, step);
        meanX = s.repeat.meanX;
        meanY = s.repeat.meanY;
        return ok;
    };
    double ax, ay, bx, by;
    bool ok = runAt(1, X0 - l, Y0, ax, ay) && runAt(2, X0 + l, Y0, bx, by);
    if (ok) {
        kx = std::fabs(bx - ax) / l * 0.5;
        if (kx == 0.0) {
            s.host->message("Zero distortion factor in X direction! Aborting");
            ok = false;
        }
    } else {
        return false;
    }
    if (ok) ok = runAt(3, X0, Y0 - l, ax, ay) && runAt(4, X0, Y0 + l, bx, by);
    if (ok) {
        ky = std::fabs(by - ay) / l * 0.5;
        if (ky == 0.0) {
            s.host->message("Zero distortion factor in Y direction! Aborting");
            ok = false;
        }
    }
    s.repeat.progressStage = 5;
    return ok;
}

namespace {

void finishLog(RunState& s) {
    if (!s.AutoLog.empty() && !s.log.saveRtf(s.AutoLog))
        s.host->message("I/O error: cannot write file " + s.AutoLog);
}

// Step 11: the run folder with its summary and the set-up beside it.
void autosave(RunState& s) {
    const std::string day = prepareDatedFolder(s);
    if (day.empty()) return;
    const std::string folder = createResultFolder(s, day);
    if (folder.empty()) return;
    const std::string path = folder + "/" + kSingleLocationFile;
    if (!writeResultFile(s, path, runSummaryText(s))) return;
    s.flags.AdvanceSimNumber = true;
    saveParametersBesideResult(s, folder);
}

// "Stop": the log says how many of the run's own n events were done (none while the distortion
// factors were measured).
void reportStop(RunState& s, int32_t done, int32_t n) {
    StoppedRunReport r;
    r.simNumber = s.settings.sim.SimNumber;
    r.runNumber = s.RunNumber;
    r.done = done;
    r.total = n;
    s.log.insertAtTop(stoppedRunReport(r));
}

}  // namespace

bool BeginRepeatedRun(RunState& s, const SimulationHooks& hooks) {
    auto& sim = s.settings.sim;
    RepeatRunStats& st = s.repeat;
    // 2.
    if (!s.canStartRun()) return false;
    // 3.
    sim.cbShowOrigins = false;
    const bool experimentalData = !s.flags.SimulationMode;
    BeginRun(s, 1);
    ResetSearchZoneColour(s);
    if (hooks.flashVerbosity) hooks.flashVerbosity();
    s.flags.StopRequested = false;
    s.detView.clearResults();
    // 4.
    if (!PrepareReconstruction(s, hooks, experimentalData)) {
        EndRun(s);
        return false;
    }
    // 5.
    s.flags.SingleResultShown = false;
    s.flags.RepeatResultShown = false;
    RedrawDetector(s, hooks);
    ApplyPendingSimNumberAdvance(s);
    // The run number is the one the events are keyed by: taken after a pending advance resets it.
    st.stream = {sim.cbParallelStreams, s.rng.UseRan2, sim.seSeed, s.RunNumber};
    st.progressStage = 0;
    st.kx = st.ky = 1.0;
    // 6.
    s.events.created = true;
    ensureScreenBins(s.ScreenBins, s.detView);
    // 7., 8.
    const bool distortion = sim.cbApplyDistortionCorrection;
    if (distortion) {
        double kx = 1.0, ky = 1.0;
        if (!MeasureDistortionFactors(s, hooks, kx, ky)) {
            // Stopped, or a zero factor: no statistics of this run.
            st.progressStage = 0;
            if (s.flags.StopRequested) reportStop(s, 0, std::max<int32_t>(1, sim.iNN));
            if (!s.flags.StopRequested) finishLog(s);
            EndRun(s);
            RedrawDetector(s, hooks);
            return false;
        }
        st.kx = kx;
        st.ky = ky;
    }
    return true;
}

bool SimulateNEventsCommand(RunState& s, const SimulationHooks& hooks) {
    auto& sim = s.settings.sim;
    RepeatRunStats& st = s.repeat;
    const uint64_t startedMs = s.host->tickMs();
    // 1.
    if (sim.cbResetEvents) {
        s.events.records.clear();
        s.events.records.shrink_to_fit();
        if (s.ScreenBins.created) std::fill(s.ScreenBins.counts.begin(), s.ScreenBins.counts.end(), 0);
        if (hooks.resetProcessedData) hooks.resetProcessedData();
    }
    // 2. to 8.
    if (!BeginRepeatedRun(s, hooks)) return false;
    const int32_t n = std::max<int32_t>(1, sim.iNN);
    const bool distortion = sim.cbApplyDistortionCorrection;
    // 9.
    RedrawDetector(s, hooks);
    st.registering = true;
    const bool completed = RepeatEvents(s, n, hooks);
    st.registering = false;
    st.progressStage = 0;
    if (!completed) {
        if (s.flags.StopRequested) reportStop(s, st.eventsDone, n);
        EndRun(s);
        RedrawDetector(s, hooks);
        return false;
    }
    // 10.
    s.detView.hasReconstructed = true;
    s.detView.reconstructed = {static_cast<double>(roundToInt(st.meanX)),
                               static_cast<double>(roundToInt(st.meanY))};
    double corrX = st.meanX, corrY = st.meanY;
    const bool corrected = sim.cbShowCorrected && hooks.correct;
    if (corrected) hooks.correct(s, corrX, corrY);
    s.detView.hasCorrected = corrected;
    s.detView.corrected = {corrX, corrY};
    for (int k = 1; k <= s.pm.Count; ++k) {
        s.signals.Hits[k] = static_cast<int32_t>(roundToInt(static_cast<double>(st.SumHits[k]) / n));
        s.signals.Pe[k] = static_cast<int32_t>(roundToInt(static_cast<double>(st.SumPe[k]) / n));
    }
    double solidX = 0.0, solidY = 0.0;
    if (sim.cbCompareAnalytic) {
        if (s.settings.det.cbxPMsi == 1)
            ExpectedPhotoelectronsSipm(s);
        else
            ExpectedPhotoelectrons(s);
        solidAngleSigma(s.pm, s.optics.ExpectedTotal, solidX, solidY);
    }
    st.fwhmX = static_cast<int32_t>(resolutionOf(st.sigmaX, distortion, st.kx));
    st.fwhmY = static_cast<int32_t>(resolutionOf(st.sigmaY, distortion, st.ky));
    s.flags.RepeatResultShown = true;
    // 11.
    if (s.settings.menu.Autosafe2) autosave(s);
    // 12.
    RepeatedEventsReport rep;
    rep.simNumber = sim.SimNumber;
    rep.runNumber = s.RunNumber;
    rep.sourceX = sim.iSH;
    rep.sourceY = sim.iSV;
    rep.meanX = st.meanX;
    rep.meanY = st.meanY;
    rep.sigmaX = st.sigmaX;
    rep.sigmaY = st.sigmaY;
    rep.distortion = distortion;
    rep.kx = st.kx;
    rep.ky = st.ky;
    rep.corrected = corrected;
    rep.corrX = corrX;
    rep.corrY = corrY;
    rep.solidAngles = sim.cbCompareAnalytic;
    rep.solidSigmaX = solidX;
    rep.solidSigmaY = solidY;
    rep.summary = runSummaryLine(runSummaryOf(s, n, s.host->tickMs() - startedMs));
    rep.withStream = true;
    rep.stream = st.stream;
    s.log.insertAtTop(repeatedEventsReport(rep));
    finishLog(s);
    AdvanceRunCounters(s);
    RedrawDetector(s, hooks);
    EndRun(s);
    return true;
}

}  // namespace zarp
