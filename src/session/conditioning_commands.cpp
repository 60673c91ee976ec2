/*
 * Holds the commands that condition measured events: signal and sum distributions, the scaler
 * estimate, and the cut-off and gain files. The distributions and the scaler draw their events
 * from a SignalEvents source, which loadedSignalEvents builds over the loaded event set, and
 * report progress to one shared gauge. Commands that alter the conditioning end in
 * processedDataStale and return its change flags, by which the caller learns what to refresh.
 * Showing or saving leaves the processed events valid.
 */
#include "session/conditioning_commands.h"

#include <algorithm>
#include <array>

#include "core/text_format.h"
#include "expdata/event_set.h"
#include "session/conditioning_fields.h"
#include "session/experimental_commands.h"
#include "view/graph_state.h"

namespace zarp {

namespace {

constexpr const char* kDataFilter = "Data file|*.dat|All files|*.*";

// The processed events no longer follow the conditioning: the events are processed again.
Changes processedDataStale(RunState& s) {
    // ResetProcessedData does its work here; the flags it returns are merged with the fixed ones.
    // Calling this function is therefore an action and not just a way to name the flags.
    return Change::Results | Change::ProcessedData | Change::Settings | ResetProcessedData(s);
}

// The gauge of the conditioning passes: the one of the experimental-data page.
PassProgress progressOf(RunState& s) {
    // The callback holds a reference to the state, so it must not outlive it. The commands here
    // use it only for the length of one call.
    return [&s](int percent) { s.expView.eventsProgressPercent = percent; };
}

constexpr const char* kEventFileMissing = "Could not open the event file! Aborting";
constexpr const char* kEventFileWrong = "Event file has wrong format! Aborting";

// A pass that could not read its events says why, and the log says where.
void passFailed(RunState& s, const char* message, const std::optional<EventFileError>& where) {
    s.host->message(message);
    // A file that could not be opened has no position to report, so only the message appears and
    // the log stays as it is.
    if (!where) return;
    RichLog::Block b;
    b.add("Event file: " + where->describe());
    s.expLog.append(b);
}

const char* const kHitsCaption = "PMT hits";
const char* const kLnCountsCaption = "ln(Counts)";

void drawHistogram(RunState& s, const SignalHistogram& h) {
    s.graph.plotter->DrawArrays(h.x, h.y, static_cast<int>(h.x.size()), 0.0, h.max, 0.0, h.yMax, kHitsCaption,
                                kLnCountsCaption);
    s.graph.plotter->showGraph();
}

FileDialogRequest dialog(const char* title, const std::string& folder) {
    FileDialogRequest r;
    r.title = title;
    r.filter = kDataFilter;
    r.initialDir = folder;
    r.defaultExt = "dat";
    return r;
}

Changes save(RunState& s, const FileDialogRequest& r, const std::string& text) {
    // The text was already built by the caller, so the file shows the state from before the dialog
    // opened. Cancelling writes nothing, and since saving alters no setting, the change set is
    // empty on every path.
    const auto path = s.host->saveFileDialog(r);
    if (!path) return {};
    const std::string error = writeConditioningFile(*path, text);
    if (!error.empty()) s.host->message(error);
    return {};
}

}  // namespace

// Packs the loaded events as a count and a function that walks through them. The range is fixed
// now and copied into the function, so count and pass agree even if the range settings change
// later. Each call opens an EventPass of its own and starts from the beginning, so the same source
// can be read repeatedly. The state is held by reference and has to outlive the source.
SignalEvents loadedSignalEvents(RunState& s) {
    const EventRange range = eventRange(s.settings.exp, s.eventSet.EventCount);
    SignalEvents e;
    e.count = range.count();
    e.pass = [&s, range](const SignalVisitor& visit) {
        const int n = std::clamp(s.pm.Count, 0, kMaxPms);
        EventPass pass(s.eventSet, n, range, false);
        if (!pass.open()) {
            // An open that fails with an error recorded met bad content; one without an error
            // found no readable file.
            passFailed(s, pass.error() ? kEventFileWrong : kEventFileMissing, pass.error());
            return false;
        }
        while (pass.next()) {
            // The signals are kept by PM number: PM 1 is the second entry.
            const EventRecord& ev = pass.event();
            // A visitor that returns false has seen enough. That counts as success, so the pass
            // returns true and shows no message.
            if (!visit(std::span<const double>(ev.Signal.data() + 1, static_cast<size_t>(n)))) return true;
        }
        // next() ends the loop at the last event and at a broken record alike; only this check
        // tells them apart.
        if (pass.error()) {
            passFailed(s, kEventFileWrong, pass.error());
            return false;
        }
        return true;
    };
    return e;
}

bool ShowSignalDistribution(RunState& s, const SignalEvents& events) {
    if (!s.graph.plotter || !s.canStartRun()) return false;
    auto& exp = s.settings.exp;
    // Clamped before it is used as an index, since the number comes from an edit field. Whether
    // that PM exists in the present array is tested separately in the next line.
    const int p = std::clamp(exp.iPMTNum, 1, kMaxPms);
    if (!s.pm.Active[p] || s.pm.Disabled[p] || p > s.pm.Count) {
        // Only the text is replaced; the numeric cut-off of the field keeps its value.
        exp.eCutOff.text = "disabled PMT";
        // A window that is closed is not opened just to show an empty graph. One that is open gets
        // a single zero point, so it no longer shows the previous PM's distribution.
        if (!s.graph.plotter->graphVisible()) return false;
        const std::array<double, 1> zero{0.0};
        s.graph.plotter->DrawArrays(zero, zero, 1, 0.0, 1.0, 0.0, 1.0, kHitsCaption, "Counts");
        return true;
    }
    const auto h = signalHistogram(
        events, [p](std::span<const double> signals) { return pmSignalValue(signals, p); }, *s.host,
        progressOf(s));
    // Without a histogram the graph kind and the PM number stay as they were, so they still
    // describe the graph on the screen.
    if (!h) return false;
    s.graph.GraphKind = graph_kind::kCutOff;
    s.graph.CutOffPm = p;
    drawHistogram(s, *h);
    return true;
}

bool ShowSumDistribution(RunState& s, const SignalEvents& events) {
    if (!s.graph.plotter || !s.canStartRun()) return false;
    auto& exp = s.settings.exp;
    // The setup is captured by reference in the signal function below; that is fine because the
    // histogram is finished before this function returns.
    const ConditioningSetup c = prepareConditioning(exp, s.pm);
    const auto h = signalHistogram(
        events, [&c](std::span<const double> signals) { return sumSignalValue(c, signals); }, *s.host,
        progressOf(s),
        [&exp](double M) {
            // An open upper limit is closed at the largest sum: the window then starts from the data.
            if (exp.eMaxSum.text != "1e10") return;
            exp.eMaxSum.text = formatGeneral(M, 6);
            // Read back from the rounded text, so the number in force is the one the user sees.
            // The unrounded sum serves only if the text cannot be parsed.
            exp.eMaxSum.value = parseReal(exp.eMaxSum.text).value_or(M);
        });
    if (!h) return false;
    s.graph.GraphKind = graph_kind::kSumCutOff;
    drawHistogram(s, *h);
    return true;
}

Changes EstimateScalerCommand(RunState& s, const SignalEvents& events) {
    if (!s.canStartRun()) return {};
    const auto& common = s.lrf.CommonResponse;
    // A view into the stored response and not a copy, so the response must stay in place until the
    // estimate is done.
    const std::span<const double> lrf(common.data(), kResponsePoints);
    // The shaping LRF of the LRF tab: ready when that tab says so.
    const bool shapingReady = s.expView.lRespready == "Yes";
    const auto scaler =
        EstimateScaler(s.settings.exp, s.pm, lrf, shapingReady, events, *s.host, progressOf(s));
    // No estimate leaves the scaler and the processed events as they were.
    if (!scaler) return {};
    auto& e = s.settings.exp.eScaler;
    e.text = scalerText(*scaler);
    // As with the sum limit, the value follows the displayed text, so typing the shown scaler in
    // again would give the same number.
    e.value = parseReal(e.text).value_or(*scaler);
    return processedDataStale(s);
}

Changes SaveCutOffs(RunState& s) {
    return save(s, dialog("Save PMT cut-offs", s.ProgramDir), cutOffFileText(s.settings.exp, s.pm));
}

Changes LoadCutOffs(RunState& s) {
    const auto path = s.host->openFileDialog(dialog("Load PMT signal Cut-offs", s.ProgramDir));
    if (!path) return {};
    // The reader works directly on the settings and the PM table. The steps below therefore also
    // run after a failed read, without assuming that nothing was changed.
    const FileReadResult r = readCutOffFile(*path, s.settings.exp, s.pm);
    if (!r.ok) s.host->message(r.message);
    showConditioningPms(s);
    // The marker lines of a shown distribution follow the loaded cut-offs.
    if (s.graph.plotter &&
        (s.graph.GraphKind == graph_kind::kCutOff || s.graph.GraphKind == graph_kind::kSumCutOff))
        s.graph.plotter->RedrawGraph();
    return processedDataStale(s);
}

Changes SaveGains(RunState& s) {
    return save(s, dialog("Save PMT gains", ""), gainFileText(s.pm));
}

Changes LoadGains(RunState& s) {
    const auto path = s.host->openFileDialog(dialog("Load PMT gains", ""));
    if (!path) return {};
    const FileReadResult r = readGainFile(*path, s.pm);
    showConditioningPms(s);
    // After a failed read the gains are not switched on, but the events still count as stale and
    // the detector view is redrawn, because the PM table was in the reader's hands.
    if (!r.ok) {
        s.host->message(r.message);
        return processedDataStale(s) | Change::DetectorView;
    }
    s.settings.exp.cbUseEstimatedGains = true;
    s.settings.exp.cbShowGains = true;
    return processedDataStale(s) | Change::DetectorView;
}

Changes SetGainsFromSimulation(RunState& s) {
    const int n = std::clamp(s.pm.Count, 0, kMaxPms);
    // Copies PM by PM from number 1; estimated gains beyond the present array keep their values.
    // Example: after resetPmsAfterArrayChange the simulated gains are 1.0, so these PMs all get an
    // estimated gain of 1.0.
    for (int i = 1; i <= n; ++i) s.pm.EstimatedGain[i] = s.pm.Gain[i];
    s.settings.exp.cbUseEstimatedGains = true;
    s.settings.exp.cbShowGains = true;
    showConditioningPms(s);
    return processedDataStale(s) | Change::DetectorView;
}

std::string TypeGains(const RunState& s) {
    return gainListText(s.pm);
}

}  // namespace zarp
