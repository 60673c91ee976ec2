/*
 * Runs the adaptive iterations on the program state and can take them back. A run gathers its
 * settings into a setup once, stores an undo snapshot of gains and responses, then repeats cycles
 * that are handed the live response store and estimated gains. A stop restores the snapshot
 * through the same code as the undo command, while an error ends the run without undoing. Writing
 * and reading the snapshot both derive its layout from the current state, so PM activity, LRF mode
 * and last bin have to be the same at both times.
 */
#include "session/iteration_commands.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/text_format.h"
#include "expdata/conditioning.h"
#include "expdata/filters.h"
#include "expdata/undo_snapshot.h"
#include "reconstruction/least_squares.h"
#include "session/experimental_commands.h"
#include "session/process_commands.h"
#include "session/reconstruction_runs.h"

namespace zarp {

namespace fs = std::filesystem;

namespace {

constexpr int kIterationRunMode = 20;

void logTop(RunState& s, const std::string& text) {
    RichLog::Block b;
    b.add(text);
    s.expLog.insertAtTop(b);
}

// PM numbers start at 1 and come out in ascending order. The individual tables of a snapshot are
// stored in this order, so entry k of the tables belongs to entry k of this list.
std::vector<int> activePms(const RunState& s) {
    std::vector<int> pms;
    for (int i = 1; i <= s.pm.Count; ++i)
        if (s.pm.Active[i]) pms.push_back(i);
    return pms;
}

// `last` is included: last = 3 copies bins 0 to 3 and gives four values.
std::vector<double> tableOf(const TResponse& t, int last) {
    std::vector<double> v(static_cast<size_t>(last + 1));
    for (int b = 0; b <= last; ++b) v[static_cast<size_t>(b)] = t[b];
    return v;
}

// Stops at the shorter of the two lengths, so bins beyond the end of `v` keep their present
// values.
void setTable(TResponse& t, const std::vector<double>& v) {
    for (size_t b = 0; b < v.size() && b < static_cast<size_t>(kResponsePoints); ++b)
        t.set(static_cast<int>(b), v[b]);
}

int lastBin(const RunState& s) {
    return std::clamp(s.lrf.ResponseMaxIndex, 0, kResponseLastBin);
}

// The layout shared by the snapshot's writer and reader: zeroed gains for the PM count, the LRF
// mode, the PMs that own tables and the last bin. A change here affects both directions.
UndoTables snapshotShape(const RunState& s) {
    UndoTables t;
    t.gains.assign(static_cast<size_t>(std::max(s.pm.Count, 0)), 0.0);
    t.individual = s.lrf.UseIndividual;
    if (t.individual) t.pms = activePms(s);
    t.last = lastBin(s);
    return t;
}

std::string fileErrorMessage(const CycleResult& r) {
    // rfind from position 0 matches a prefix only. This case has to come first, since the tests
    // below would report it as a missing file or a bad number, depending on its line.
    if (r.fileError && r.fileError->found.rfind("the end of the file", 0) == 0)
        return "Read beyond end of file";
    if (!r.fileError || r.fileError->line == 0) return "File not found";
    return "Invalid numeric input";
}

}  // namespace

IterationSetup iterationSetupOf(const RunState& s, int threads) {
    IterationSetup p{s.eventSet, s.pm, s.optics};
    const IterationSettings& it = s.settings.iter;
    p.pmShape = s.settings.det.cbPMTshape;
    p.host = s.host;
    p.range = eventRange(s.settings.exp, s.eventSet.EventCount);
    p.conditioning = prepareConditioning(s.settings.exp, s.pm);
    p.filters = prepareEventFilters(s.settings.filters);
    p.method = s.process.Method;
    p.stretchX = s.settings.alg.eStrechX.value;
    p.stretchY = s.settings.alg.eStrechY.value;
    // Rounds to the nearest whole thousand: 2600 gives 2.6, then 3, then 3000.
    p.searchZoneUm = static_cast<int32_t>(roundToInt(s.settings.alg.seSearchZone / 1000.0)) * 1000;
    p.reconstructEnergy = s.settings.sim.cbReconstructEnenrgy;
    p.iNE = s.settings.sim.iNE;
    p.ls = LsOptionsFrom(s.settings.alg, p.reconstructEnergy, false, p.iNE, s.host);
    p.detailedLog = s.process.cbDetailedProcessLog;
    p.threads = threads;

    ShapingSettings& sh = p.shaping;
    sh.last = lastBin(s);
    sh.sigmaLimit = it.iSigmaLimit;
    sh.adjPoints = it.iAdjPoints;
    sh.adjPoints2 = it.iAdjPoints2;
    sh.fixedLimits = it.cbIgnoreDirectInput;
    sh.weightFromMax = it.eWeightFrommax.value;
    sh.weightMinimum = it.iWeightMinimum;
    sh.replacementLeft = it.iWeightReplacementLeft;
    sh.replacementRight = it.iWeightReplacementRight;
    sh.calculateSigmas = it.cbCalculateSigmas;
    for (int b = 0; b < kShapingBins; ++b) p.shapingLrf[static_cast<size_t>(b)] = s.lrf.ShapingLrf[b];
    p.gainOptimisation = it.cbDoGainFactorOptimization;
    p.goMinUm = it.eGOmin.value;
    p.goMaxUm = it.eGOmax.value;
    p.corrForEnergy = it.cbCorrForEnergy;
    p.useEstimatedGains = s.settings.exp.cbUseEstimatedGains;
    p.simulatedSet = s.eventSet.Simulated;
    return p;
}

bool TakeIterationSnapshot(RunState& s, const std::string& programDir) {
    UndoTables t = snapshotShape(s);
    for (int i = 1; i <= s.pm.Count; ++i)
        t.gains[static_cast<size_t>(i - 1)] = s.pm.EstimatedGain[static_cast<size_t>(i)];
    if (!t.individual) {
        t.lrf.push_back(tableOf(s.lrf.CommonResponse, t.last));
        t.sigma.push_back(tableOf(s.lrf.ResponseSigma, t.last));
    } else {
        for (int n : t.pms) {
            // Individual tables are indexed by PM number directly. An active PM without tables is
            // stored as zeros, which keeps the table lists as long as the list of PMs; an undo
            // then writes those zeros back.
            const bool has = n < static_cast<int>(s.lrf.IndividualResponses.size()) &&
                             n < static_cast<int>(s.lrf.IndividualSigmas.size());
            t.lrf.push_back(has ? tableOf(s.lrf.IndividualResponses[static_cast<size_t>(n)], t.last)
                                : std::vector<double>(static_cast<size_t>(t.last + 1), 0.0));
            t.sigma.push_back(has ? tableOf(s.lrf.IndividualSigmas[static_cast<size_t>(n)], t.last)
                                  : std::vector<double>(static_cast<size_t>(t.last + 1), 0.0));
        }
    }
    const SnapshotStatus st = TakeUndoSnapshot(programDir, t);
    if (st == SnapshotStatus::DeleteFailed) {
        s.host->message(kUndoDeleteFailed);
        return false;
    }
    if (st == SnapshotStatus::WriteFailed) {
        s.host->message("File access denied");
        return false;
    }
    // The gains are also kept in memory, because the undo can then recover digits that the text of
    // the file may lose. A failed snapshot returns before this and leaves the earlier values in
    // place.
    s.iteration.snapshotGains = t.gains;
    s.expView.bUndoIterationEnabled = true;
    return true;
}

Changes UndoIterations(RunState& s) {
    return UndoIterationsIn(s, s.ProgramDir);
}

Changes UndoIterationsIn(RunState& s, const std::string& programDir) {
    UndoTables t = snapshotShape(s);
    const int code = ReadUndoSnapshot(programDir, t);
    // The gains are read first and stay even when a table after them fails.
    if (code == 0 || code > 3) {
        for (int i = 1; i <= s.pm.Count; ++i) {
            const size_t k = static_cast<size_t>(i - 1);
            double g = t.gains[k];
            if (k < s.iteration.snapshotGains.size()) {
                const double exact = s.iteration.snapshotGains[k];
                // If the remembered gain, formatted as text, reads back as the number from the
                // file, it is the one that was saved and its exact value is used. Otherwise the
                // file's number stands.
                if (parseReal(formatSci23(exact)) == g) g = exact;
            }
            s.pm.EstimatedGain[static_cast<size_t>(i)] = g;
        }
        // The gain field shows the PM chosen by iPMTNgain, so it has to follow the restored gains.
        // The clamp keeps the index inside the PM range; the text is rounded while the value keeps
        // the full number.
        const double g =
            s.pm.EstimatedGain[static_cast<size_t>(std::clamp(s.settings.exp.iPMTNgain, 1, kMaxPms))];
        s.settings.exp.eGain = TextValue{formatGeneral(g, 6), g};
    }
    if (code != 0) {
        s.host->message(undoFailedMessage(code));
        return Change::Settings | Change::Responses;
    }
    if (!t.individual) {
        setTable(s.lrf.CommonResponse, t.lrf[0]);
        setTable(s.lrf.ResponseSigma, t.sigma[0]);
    } else {
        // One slot more than the PM count, since slots are addressed by PM numbers starting at 1:
        // 64 PMs need 65 slots.
        const size_t need = static_cast<size_t>(s.pm.Count + 1);
        if (s.lrf.IndividualResponses.size() < need) s.lrf.IndividualResponses.resize(need);
        if (s.lrf.IndividualSigmas.size() < need) s.lrf.IndividualSigmas.resize(need);
        for (size_t k = 0; k < t.pms.size(); ++k) {
            setTable(s.lrf.IndividualResponses[static_cast<size_t>(t.pms[k])], t.lrf[k]);
            setTable(s.lrf.IndividualSigmas[static_cast<size_t>(t.pms[k])], t.sigma[k]);
        }
    }
    logTop(s, kUndoDone);
    return Change::Settings | Change::Responses | Change::Lrf;
}

IterationOutcome PerformIterations(RunState& s) {
    return PerformIterationsIn(s, s.ProgramDir);
}

IterationOutcome PerformIterationsIn(RunState& s, const std::string& programDir) {
    IterationOutcome out;
    if (!ExperimentalModeOn(s)) return out;
    if (!ProcessingLrfReady(s)) {
        s.host->message(kNoZeroIterationLrf);
        return out;
    }
    // The question is put only for events that are not simulated, peak below 10 and have the
    // scaler text "1". A true answer ends the command before anything is changed and asks for the
    // energy tab.
    if (!s.eventSet.Simulated && s.eventSet.MaxSignal < 10.0 && s.settings.exp.eScaler.text == "1" &&
        s.host->askAbortIgnore(kUnconvertedSignals)) {
        out.showEnergyTab = true;
        return out;
    }

    // Preparation: the settings, the effective gains and the filters are fixed for the whole run.
    const int threads = std::max(1, s.settings.sim.iNumThreads);
    IterationSetup setup = iterationSetupOf(s, threads);
    const std::string tmp = (fs::path(programDir) / "tmp").string();
    // Without a snapshot a stop could not be undone, so a failure returns before the run is marked
    // as begun.
    if (!TakeIterationSnapshot(s, programDir)) return out;
    setup.tmpFolder = tmp;
    IterationView& v = s.iteration;
    BeginRun(s, kIterationRunMode);
    v.sbStopIterationsEnabled = true;
    v.sbStopIterations = false;
    v.bPerformIterationsDown = true;
    out.ran = true;
    // Set before the first cycle so that the later exits, errors included, report what the cycles
    // may have altered.
    out.changes = Change::Settings | Change::Lrf | Change::Responses;

    const int total = std::max(1, s.settings.iter.iNumIter);
    const BlockPoll poll = [&](int32_t, int percent) {
        s.expView.eventsProgressPercent = percent;
        // Handling events before the flag is read lets a stop clicked during this very call take
        // effect at once.
        s.host->processEvents();
        return v.sbStopIterations;
    };
    auto endRun = [&] {
        EndRun(s);
        v.sbStopIterationsEnabled = false;
        v.sbStopIterations = false;
        v.bPerformIterationsDown = false;
    };
    for (int t = 1; t <= total; ++t) {
        // Repeated for each cycle, because the one before may have changed the responses and
        // gains.
        if (s.process.Method == kLeastSquares) PrepareLeastSquaresTables(s);
        logTop(s, "\r\n>Iteration started (" + std::to_string(total - t + 1) + " to do)");
        // Stored reconstructions can serve the first cycle only: the flag is cleared after a
        // completed cycle, so later ones get a null pointer instead of records made with older
        // responses.
        const bool useStored = s.process.RecDataAvailable;
        const CycleResult r = RunIterationCycle(setup, s.lrf, s.pm.EstimatedGain,
                                                useStored ? &s.events.records : nullptr, poll);
        for (const std::string& line : r.log) logTop(s, line);
        if (r.end == CycleEnd::Stopped) {
            endRun();
            UndoIterationsIn(s, programDir);
            s.expView.eventsProgressPercent = 0;
            v.pbExp = 0;
            logTop(s, kIterationInterrupted);
            out.stopped = true;
            out.changes |= Change::DetectorView;
            return out;
        }
        if (r.end != CycleEnd::Done) {
            endRun();
            s.host->message(r.end == CycleEnd::FileError ? fileErrorMessage(r) : r.message);
            return out;
        }
        ++out.cycles;
        // Percentage of completed cycles: after the first of three, 1 / 3 * 100 rounds to 33.
        v.pbExp = static_cast<int>(roundToInt(static_cast<double>(t) / total * 100.0));
        s.host->processEvents();
        s.process.RecDataAvailable = false;
    }

    // After the last cycle.
    if (!WriteIterationLrfs(tmp, s.lrf, s.pm)) {
        endRun();
        s.host->message("File access denied");
        return out;
    }
    endRun();
    logTop(s, total == 1 ? ">Iteration is finished!\r\n" : ">All iterations are finished!\r\n");
    out.changes |= ResetProcessedData(s);
    s.expView.eventsProgressPercent = 0;
    v.pbExp = 0;
    // The last preparation in the loop came before the final cycle, so the tables are made again
    // from the final responses, here whatever the method.
    PrepareLeastSquaresTables(s);
    out.finished = true;
    return out;
}

}  // namespace zarp
