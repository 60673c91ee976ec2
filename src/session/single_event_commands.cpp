/*
 * Reads one event of the loaded file, analyses it by every method and turns the stored result into
 * plot, map, filter labels and log text. Control runs from commitSingleEventNumber through
 * ReadSingleEvent and RefreshSingleEvent to RefreshSingleIndication, and the steps hand data on
 * through s.singleEvent. There eventRead gates the analysis, and result gates whatever is drawn or
 * listed. The label and log functions only read that state, so they have to be called after the
 * analysis to show anything of it.
 */
#include "session/single_event_commands.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "core/text_format.h"
#include "session/engine_inputs.h"
#include "session/experimental_commands.h"
#include "session/process_commands.h"

namespace zarp {

namespace {

constexpr uint32_t kPassColour = 0x008000, kFailColour = 0xFF0000;

// This table and the two below are indexed by method number, as r.methods is, so a new method
// needs an entry at the same position in each. The tab that ends a caption puts the value in the
// next column.
const char* const kMethodCaptions[kSingleMethods] = {"ML:\t", "LS (ml energy):\t", "LS (fit energy):\t"};
const uint32_t kMethodColours[kSingleMethods] = {kMlColour, kLsMlColour, kLsFitColour};
const char* const kEnergyGraphKinds[kSingleMethods] = {"EnergyML", "EnergyLS(ml)", "EnergyLS(fit)"};

std::string general(double v) {
    return formatGeneral(v, 15);
}

// A verdict that is neither Pass nor Fail keeps the default "--" in black.
FilterLabelView labelOf(FilterVerdict v) {
    FilterLabelView l;
    if (v == FilterVerdict::Pass) {
        l.text = "Pass";
        l.color = kPassColour;
    } else if (v == FilterVerdict::Fail) {
        l.text = "Fail";
        l.color = kFailColour;
    }
    return l;
}

// The first branch is for ML; the rest serves both LS methods. A status without a text of its own
// gives an empty string, which the log shows as a blank line.
std::string failureLine(int method, int status) {
    if (method == kSingleMl) {
        if (status == kMlLrfTooShort) return "ML failed reporting \"Too short LRF\"\r\n";
        if (status == kMlOnBorder) return "ML failed reporting \"Too small search area\"\r\n";
        return {};
    }
    if (status == kLsLrfTooShort) return "LS failed reporting \"Too short LRF\"\r\n";
    if (status == kLsBadEnergy) return "LS failed reporting \"bad energy\"\r\n";
    return {};
}

}  // namespace

EventNumberInput singleEventNumber(std::string_view typed, int32_t eventCount) {
    EventNumberInput in;
    const std::optional<int32_t> n = parseInt(typed);
    if (!n) {
        in.message = kSingleEventNumberInvalid;
        return in;
    }
    // The inner max keeps the upper bound at 1 or more. With 5 events a typed 7 gives 5 and -3
    // gives 1; with no events 7 gives min(7, 1) = 1.
    in.number = std::max(1, std::min(*n, std::max(eventCount, 1)));
    return in;
}

bool ReadSingleEvent(RunState& s) {
    SingleEventState& se = s.singleEvent;
    if (!ExperimentalModeOn(s)) return false;
    ResetProcessedData(s);
    s.detView.mode = ViewMode::Navigation;
    // Flag, result and map are dropped before the read, so a failure below leaves no earlier event
    // to be analysed or drawn.
    se.eventRead = false;
    se.result.reset();
    se.valueMap.reset();
    // Clamped again because the stored number may be older than the loaded file. The upper bound
    // is held at 1 or more since std::clamp requires low <= high.
    se.seEventNumber = std::clamp(se.seEventNumber, 1, std::max(s.eventSet.EventCount, 1));
    const int32_t k = se.seEventNumber;
    // The range {k, k} limits the pass to a single event, so the first next() either yields it or
    // the read has failed.
    EventPass pass(s.eventSet, s.pm.Count, {k, k}, s.settings.exp.cbExpDataHaveEnergy);
    if (!pass.open() || !pass.next()) return false;
    se.event = pass.event();
    se.hasPositions = s.eventSet.Simulated;
    se.hasEnergy = s.settings.exp.cbExpDataHaveEnergy;
    se.eventRead = true;
    if (!s.lrf.SigmaReady) {
        ComputeSigmas(s);
        ComputeSlopes(s);
    }
    return true;
}

void RefreshSingleEvent(RunState& s, int width, int height) {
    SingleEventState& se = s.singleEvent;
    if (!se.eventRead) return;
    // A thread setting of 0 or less is raised to 1.
    const ProcessSetup setup = processSetupOf(s, std::max(1, s.settings.sim.iNumThreads));
    // Stored in the state first, because the indication and the log block below both take the
    // result from there.
    se.result = AnalyzeSingleEvent(setup, se.event);
    se.shownOnView = true;
    RefreshSingleIndication(s, width, height);
    se.log.insertAtTop(singleEventLogBlock(s));
}

void RefreshSingleIndication(RunState& s, int width, int height) {
    SingleEventState& se = s.singleEvent;
    // Dropped before the checks, so unchecking the map or having no result also removes the old
    // one.
    se.valueMap.reset();
    if (!se.result) return;
    const ProcessSetup setup = processSetupOf(s, std::max(1, s.settings.sim.iNumThreads));
    const SingleEventResult& r = *se.result;
    // The energy plot of the chosen method.
    if (s.graph.plotter && se.energyPlot >= 0 && se.energyPlot < kSingleMethods) {
        // Stays empty when the file has no energies. Otherwise an energy of 2 with a factor of 1.5
        // is passed on as 3, whatever cbScaleEnergy says.
        std::optional<double> loaded;
        if (se.hasEnergy) loaded = se.event.Energy * se.eEnScaleFactor.value;
        if (const auto plot = signalsPlot(setup, r, se.energyPlot, loaded)) {
            s.graph.GraphKind = kEnergyGraphKinds[se.energyPlot];
            // Draws the two signal arrays on axes from 0 to the plot's own maxima; the energy
            // lines are then added to this graph, so this call has to come first.
            s.graph.plotter->DrawArrays(plot->expected, plot->measured,
                                        static_cast<int>(plot->expected.size()), 0.0, plot->xMax, 0.0,
                                        plot->yMax, "Expected", "Measured");
            if (!plot->loadedLine.empty())
                s.graph.plotter->DrawArraysAdd(plot->lineX, plot->loadedLine,
                                               static_cast<int>(plot->lineX.size()), 0x000000, 1);
            s.graph.plotter->DrawArraysAdd(plot->lineX, plot->methodLine,
                                           static_cast<int>(plot->lineX.size()), 0xFF0000, 1);
        }
    }
    // The map over the detector view.
    if (se.map.method >= 0 && width > 0 && height > 0) {
        // The map is computed for this view and picture size, so another zoom or size needs a new
        // call.
        const ViewTransform t = viewTransform(s.detView, width, height);
        se.valueMap = singleEventMap(setup, r, se.map.method, se.map.kind, t, setup.threads);
    }
}

// The number is stored and returned as text even when the read fails, so the field shows the
// corrected value: 7 typed with 5 events comes back as 5. The message concerns unreadable text
// only, not a failed read.
SingleEventCommit commitSingleEventNumber(RunState& s, std::string_view typed, int width, int height) {
    const EventNumberInput in = singleEventNumber(typed, s.eventSet.EventCount);
    s.singleEvent.seEventNumber = in.number;
    if (ReadSingleEvent(s)) RefreshSingleEvent(s, width, height);
    return {std::to_string(in.number), in.message};
}

std::array<FilterLabelView, kSingleEventLabels> singleEventLabels(const RunState& s) {
    std::array<FilterLabelView, kSingleEventLabels> out{};
    if (!s.singleEvent.result) return out;
    const SingleEventResult& r = *s.singleEvent.result;
    out[kLabelIndCutOff] = labelOf(r.cutOffs);
    // Failed PMs 3 and 7 give the hint "Failed PMTs: 3 7".
    if (!r.failedPms.empty()) {
        std::string hint = "Failed PMTs: ";
        for (size_t i = 0; i < r.failedPms.size(); ++i)
            hint += (i ? " " : "") + std::to_string(r.failedPms[i]);
        out[kLabelIndCutOff].hint = hint;
    }
    out[kLabelSumCutOff] = labelOf(r.sumWindow);
    out[kLabelSumCutOff].hint = "Sum signal = " + formatGeneral(r.sum, 5);
    out[kLabelFirstSF] = labelOf(r.firstFilter);
    for (int m = 0; m < kSingleMethods; ++m) {
        const SingleMethodResult& mr = r.methods[static_cast<size_t>(m)];
        // A method that failed or was not run keeps "--" in its three labels.
        if (!mr.succeeded()) continue;
        // Relies on the label enum listing each group in method order: m = 1 reaches
        // kLabelSecSFlsN, kLabelEnLSN and kLabelChiLSN.
        out[static_cast<size_t>(kLabelSecSFml + m)] = labelOf(mr.spatial);
        out[static_cast<size_t>(kLabelEnML + m)] = labelOf(mr.energy);
        out[static_cast<size_t>(kLabelChiML + m)] = labelOf(mr.chiSquare);
    }
    return out;
}

RichLog::Block singleEventLogBlock(const RunState& s) {
    RichLog::Block b;
    // Set before the early return, so a block without a result still carries its tab stops.
    b.tabs({60, 120, 180});
    const SingleEventState& se = s.singleEvent;
    if (!se.result) return b;
    const SingleEventResult& r = *se.result;
    auto line = [&](const std::string& text, uint32_t colour = 0) {
        // Works on a copy and cuts one trailing line break, which the failure texts have; together
        // with newline() it would leave an empty paragraph.
        std::string t = text;
        // Each line ends its paragraph.
        if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
        b.add(t, colour);
        b.newline();
    };
    line("\tX, um\tY, um");
    if (se.hasPositions)
        line("Actual:\t" + std::to_string(se.event.TrueX) + "\t" + std::to_string(se.event.TrueY));
    // The CoG position is rounded to whole microns, while the fitted positions below keep up to 15
    // digits.
    line("CoG:\t" + std::to_string(roundToInt(r.cogX)) + "\t" + std::to_string(roundToInt(r.cogY)),
         kCogColour);
    for (int m = 0; m < kSingleMethods; ++m) {
        const SingleMethodResult& mr = r.methods[static_cast<size_t>(m)];
        // A method that was not run gets no line at all, whereas a failed one gets its reason here
        // and is left out of the energy and chi-square parts.
        if (mr.status == kMethodNotRun) continue;
        if (mr.succeeded())
            line(kMethodCaptions[m] + general(mr.x) + "\t" + general(mr.y), kMethodColours[m]);
        else
            line(failureLine(m, mr.status), kMethodColours[m]);
    }
    line("-------------------\tEnergy  ------------");
    if (se.hasEnergy) {
        if (se.cbScaleEnergy)
            line("Loaded (corr):\t" + formatGeneral(se.event.Energy * se.eEnScaleFactor.value, 5));
        else
            line("Loaded: \t" + formatGeneral(se.event.Energy, 5));
    }
    for (int m = 0; m < kSingleMethods; ++m) {
        const SingleMethodResult& mr = r.methods[static_cast<size_t>(m)];
        if (mr.succeeded()) line(kMethodCaptions[m] + formatGeneral(mr.energyFactor, 5), kMethodColours[m]);
    }
    line("-------------------\tChi-square  ------------");
    for (int m = 0; m < kSingleMethods; ++m) {
        const SingleMethodResult& mr = r.methods[static_cast<size_t>(m)];
        if (mr.succeeded() && mr.hasChi2)
            line(kMethodCaptions[m] + formatGeneral(mr.chi2, 5), kMethodColours[m]);
    }
    line("------------------------------------------------------------------------");
    return b;
}

}  // namespace zarp
