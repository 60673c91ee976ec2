/*
 * Runs a pass of experimental data processing on the program state, and handles the choice of
 * method and the saving of the reconstructed events. ProcessData first checks the mode, the LRF
 * and the signal scale, then gathers the inputs into a setup, opens the run bracket, lets
 * ProcessEvents do the work and copies its events, averages and log lines back into the state. A
 * poll callback keeps the window alive during the pass and passes on a stop request. Choosing a
 * method resets the processed data, and saving needs a non-empty event list.
 */
#include "session/process_commands.h"

#include <cmath>
#include <fstream>

#include "core/file_io.h"
#include "core/text_format.h"
#include "expdata/conditioning.h"
#include "expdata/filters.h"
#include "processing/process_data.h"
#include "reconstruction/least_squares.h"
#include "session/engine_inputs.h"
#include "session/experimental_commands.h"
#include "session/reconstruction_runs.h"

namespace zarp {

namespace {

// The run's mode in the run bracket.
constexpr int kProcessRunMode = 20;

// Each call puts its text above the earlier ones, so the log reads newest first.
void logTop(RunState& s, const std::string& text) {
    RichLog::Block b;
    b.add(text);
    s.expLog.insertAtTop(b);
}

// The platform's message for a file the pass could not read.
std::string fileErrorMessage(const ProcessResult& r) {
    // The order of the tests matters: an open failure that carries a real line number is still
    // checked for an end-of-file text before it is reported as a missing file. The rfind from
    // position 0 is a prefix test.
    if (r.openFailed && (!r.error || r.error->line == 0)) return "File not found";
    if (r.error && r.error->found.rfind("the end of the file", 0) == 0) return "Read beyond end of file";
    return r.openFailed ? "File not found" : "Invalid numeric input";
}

}  // namespace

ProcessSetup processSetupOf(const RunState& s, int threads) {
    // The setup refers to the state's own event set, PMs, LRF and optics, so the state must
    // outlive it.
    ProcessSetup p{s.eventSet, s.pm, s.lrf, s.optics};
    p.pmShape = s.settings.det.cbPMTshape;
    p.host = s.host;
    p.range = eventRange(s.settings.exp, s.eventSet.EventCount);
    p.energyColumn = s.settings.exp.cbExpDataHaveEnergy;
    p.conditioning = prepareConditioning(s.settings.exp, s.pm);
    p.filters = prepareEventFilters(s.settings.filters);
    p.method = s.process.Method;
    p.lrfReady = ProcessingLrfReady(s);
    p.stretchX = s.settings.alg.eStrechX.value;
    // For example, 12400 becomes 12.4, is rounded to 12 and gives a zone of 12000.
    p.stretchY = s.settings.alg.eStrechY.value;
    // The coarse zone is taken in whole millimetres.
    p.searchZoneUm = static_cast<int32_t>(roundToInt(s.settings.alg.seSearchZone / 1000.0)) * 1000;
    p.reconstructEnergy = s.settings.sim.cbReconstructEnenrgy;
    p.iNE = s.settings.sim.iNE;
    p.ls = LsOptionsFrom(s.settings.alg, p.reconstructEnergy, false, p.iNE, s.host);
    p.detailedLog = s.process.cbDetailedProcessLog;
    p.threads = threads;
    return p;
}

ProcessOutcome ProcessData(RunState& s, bool silent) {
    ProcessOutcome out;
    if (!ExperimentalModeOn(s)) return out;
    ProcessState& ps = s.process;
    const bool lrfReady = ProcessingLrfReady(s);
    // 1.
    if (ps.Method != kCenterOfGravity && !lrfReady) {
        s.host->message(kNoLrfProvided);
        out.showLrfTab = true;
        return out;
    }
    // 2.
    if (!s.eventSet.Simulated && !silent && s.eventSet.MaxSignal < 10.0 &&
        s.settings.exp.eScaler.text == "1") {
        // A yes leaves before the run bracket opens, so the events of the previous pass are still
        // there.
        if (s.host->askAbortIgnore(kUnconvertedSignals)) {
            out.showEnergyTab = true;
            return out;
        }
    }
    // 3. Everything the pass reads is prepared before its first event.
    const int threads = std::max(1, s.settings.sim.iNumThreads);
    const ProcessSetup setup = processSetupOf(s, threads);

    // 4.
    BeginRun(s, kProcessRunMode);
    ps.spStopProcessEnabled = true;
    ps.spStopProcess = false;
    logTop(s, ">Data processing started...");
    s.events.created = true;
    s.events.records.clear();
    s.RegisteredCount = 0;
    // Set ahead of the pass for these two methods; the poll takes it back if the user stops the
    // run.
    if (ps.Method == kMaximumLikelihood || ps.Method == kLeastSquares) ps.RecDataAvailable = true;

    // 5. The window runs and "Stop" is looked at before every 50th event.
    const ProcessPoll poll = [&](int32_t, int percent) {
        s.expView.eventsProgressPercent = percent;
        // Handling window events here is what lets a click on "Stop" set the flag tested next.
        s.host->processEvents();
        if (!ps.spStopProcess) return false;
        // The request is used up here, and the true returned below tells the pass to stop.
        ps.spStopProcess = false;
        ps.RecDataAvailable = false;
        return true;
    };
    ProcessResult r = ProcessEvents(setup, poll);
    // A read error does not end the command: the events handed back are still taken over and the
    // run bracket is still closed below.
    if (r.error) {
        s.host->message(fileErrorMessage(r));
    }
    for (const std::string& line : r.detailLog) logTop(s, line);
    s.events.records = std::move(r.events);
    // Counted from the state's list, because r.events has just been moved from.
    s.RegisteredCount = static_cast<int32_t>(s.events.records.size());

    // 6.
    ps.AverageLoadedEnergy = averageOrOne(r.loadedEnergySum, r.count);
    ps.AverageEnergy = averageOrOne(r.energySum, r.count);
    // 7.
    ps.visualizationEnabled = true;
    // The event list has been replaced, so an event map made earlier no longer matches it.
    ps.map.valid = false;
    ps.cbPlotReconstruction = true;
    ps.cbPlotEnergy = ps.cbPlotIterError = ps.cbPlotPMTSumGis = false;
    ps.EventMapMode = 1;
    s.expView.eventsProgressPercent = 100;
    EndRun(s);
    ps.spStopProcessEnabled = false;
    s.expView.eventsProgressPercent = 0;
    // 8.
    logTop(s, r.interrupted ? std::string(" interrupted!")
                            : " done!  Events considered: " + std::to_string(r.count));
    // Only a complete pass with a ready LRF enables this; other outcomes leave the setting as it
    // was.
    if (!r.interrupted && !r.error && lrfReady) ps.cbUseEnergyEstimationEnabled = true;
    // 9.
    if (lrfReady && r.count > 0) {
        // The count is above 0 here, which keeps the division valid. A sum of 250 over 200 events
        // gives 1.25, noted in Memo1 with *200* behind it. With a ready LRF but no events, Memo1
        // gets no new line.
        const double average = r.chi2Sum / r.count;
        ps.Memo1.insert(ps.Memo1.begin(), formatGeneral(average, 6) + "   *" + std::to_string(r.count) + "*");
        logTop(s, "Average chi-square of reconstruction: " + formatGeneral(average, 6));
    } else if (!lrfReady) {
        ps.Memo1.insert(ps.Memo1.begin(), kNoChiSquare);
    }
    out.ran = true;
    out.changes = Change::Settings | Change::DetectorView;
    return out;
}

Changes chooseProcessMethod(RunState& s, int method) {
    // Any other number falls back to the centre of gravity, so a 2 is stored as 0 in both the
    // process state and the simulation's selector.
    if (method != kMaximumLikelihood && method != kLeastSquares) method = kCenterOfGravity;
    s.process.Method = method;
    s.settings.sim.coAlgorithmSelector = method;
    Changes c = ResetProcessedData(s) | Change::Algorithms;
    // The fit reads the sigma and slope tables of the LRF (sigmas that came with it are kept).
    if (method == kLeastSquares && ProcessingLrfReady(s)) {
        PrepareLeastSquaresTables(s);
        c |= Change::Lrf;
    }
    return c;
}

bool SaveExpReconstructionData(RunState& s) {
    if (s.events.records.empty()) {
        s.host->message(kEventsNotReady);
        return false;
    }
    FileDialogRequest req;
    req.title = "Save reconstruction data";
    req.filter = "Data file|*.dat|All files|*.*";
    req.defaultExt = "dat";
    req.initialDir = s.ProgramDir;
    const auto path = s.host->saveFileDialog(req);
    // A cancelled dialog returns false without a message.
    if (!path) return false;
    return SaveExpReconstructionDataTo(s, *path);
}

bool SaveExpReconstructionDataTo(RunState& s, const std::string& path) {
    // Checked again because this function can be called directly with a path, without the dialog.
    if (s.events.records.empty()) {
        s.host->message(kEventsNotReady);
        return false;
    }
    // saveFile returns the reason for a failure, and an empty string means the file was written.
    if (const std::string why = saveFile(path, reconstructionDataText(s.events.records)); !why.empty()) {
        s.host->message("File access denied: " + path + ": " + why);
        return false;
    }
    return true;
}

}  // namespace zarp
