/*
 * Runs the gain estimation on the loaded events and keeps the choices and PM marks it works from.
 * The scenario boxes and the clicks on the detector view fill the gain settings, the central marks
 * and the four-PM sets; EstimateGainsCommand passes these on and, on success, writes the gains
 * into the PM table and switches their use on. Two kinds of marking share the single mode of the
 * detector view, so their boxes exclude each other. PM numbers run from 1 to Count throughout.
 */
#include "session/gain_estimation_commands.h"

#include <algorithm>
#include <cmath>

#include "core/text_format.h"
#include "session/conditioning_fields.h"
#include "session/experimental_commands.h"

namespace zarp {

namespace {

// Line breaks go between lines, not after the last one: "a\n\nb\n" gives the rows a, an empty one
// and b. Empty text appends nothing to the log.
void logLines(RunState& s, const std::string& text) {
    RichLog::Block b;
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (!first) b.newline();
        b.add(text.substr(start, end - start));
        first = false;
        start = end + 1;
    }
    if (!first) s.expLog.append(b);
}

double stepOf(const RunState& s) {
    return s.settings.exp.eStep.value;
}

// Neighbour marks follow the central ones: PMs one step from a central PM.
void remarkNeighbours(RunState& s) {
    auto& c = s.gainMarks.central;
    const int n = std::clamp(s.pm.Count, 0, kMaxPms);
    std::vector<bool> central(static_cast<size_t>(n) + 1, false);
    // The pass below overwrites the marks, so which PMs are central is read out first.
    for (int i = 1; i <= n; ++i) central[i] = s.gainMarks.isCentral(i);
    const double step = stepOf(s);
    // The tolerance is a percentage of the step. A step of 30 with a tolerance of 10 gives 3, so
    // centre distances strictly between 27 and 33 count as one step; a tolerance of 0 matches no
    // PM at all.
    const double tol = step * s.settings.exp.eTolerance.value / 100.0;
    for (int i = 1; i <= n; ++i) {
        bool near = false;
        for (int j = 1; j <= n && !near; ++j)
            if (j != i && central[j] &&
                std::fabs(std::hypot(s.pm.X[i] - s.pm.X[j], s.pm.Y[i] - s.pm.Y[j]) - step) < tol)
                near = true;
        // A central PM that lies one step from another central PM takes both roles.
        c[i] = central[i] ? (near ? CentralMark::Both : CentralMark::Central)
                          : (near ? CentralMark::Neighbour : CentralMark::None);
    }
}

}  // namespace

GainCommandResult EstimateGainsCommand(RunState& s) {
    GainCommandResult out;
    const GainInputs in{s.eventSet,
                        s.pm,
                        s.settings.exp,
                        s.settings.filters,
                        s.settings.gains,
                        s.gainMarks,
                        s.events.records,
                        s.events.created && !s.events.records.empty(),
                        s.settings.exp.cbExpDataHaveEnergy,
                        stepOf(s),
                        s.settings.exp.cbLoadedArraySymmetry,
                        s.process.cbUseEnergyEstimation};
    GainResult r = EstimateGains(in, *s.host);
    out.outcome = r.outcome;
    out.showCutOffPage = r.outcome == GainOutcome::NeedCutOffs;
    logLines(s, r.log);
    // Dots of an earlier run go before the outcome is checked, so a run that fails does not leave
    // them on the graph.
    s.gainMarks.dots.clear();
    // A run that stops early has still written its log, but the gains and switches from before
    // stay untouched.
    if (r.outcome != GainOutcome::Done) return out;
    if (s.settings.gains.cbShowOnGraph) s.gainMarks.dots = std::move(r.dots);
    const int n = std::clamp(s.pm.Count, 0, kMaxPms);
    for (int i = 1; i <= n; ++i) s.pm.EstimatedGain[i] = r.gains[i];
    s.settings.exp.cbUseEstimatedGains = true;
    s.settings.exp.cbShowGains = true;
    s.settings.det.cbShowModGains = true;  // the detector view labels each PM with its estimated gain
    showConditioningPms(s);                // the gain editor shows its PM's new gain
    // Events processed with the previous gains no longer fit, so they are reset once the new gains
    // and switches are in place, and the windows named by that reset are merged in.
    out.changes = Change::Results | Change::ProcessedData | Change::Settings | Change::DetectorView |
                  ResetProcessedData(s);
    return out;
}

// Checking a box switches off those that contradict it; unchecking one never switches another on.
// cbUseAllCutOffs excludes both the partial cut-offs and the quartets, while those two may be on
// together.
Changes setGainScenario(RunState& s, const std::string& control, bool checked) {
    GainSettings& g = s.settings.gains;
    if (control == "cbUseAllCutOffs") {
        g.cbUseAllCutOffs = checked;
        if (checked) g.cbUsePartCutOffs = g.cbUseQuartets = false;
    } else if (control == "cbUsePartCutOffs") {
        g.cbUsePartCutOffs = checked;
        if (checked) g.cbUseAllCutOffs = false;
    } else if (control == "cbUseQuartets") {
        g.cbUseQuartets = checked;
        if (checked) g.cbUseAllCutOffs = false;
    } else if (control == "cbUseEnergyEstimation") {
        // When the energy estimation is not enabled, checking the box leaves it off, and the
        // provided-energy choice then stays as it was.
        s.process.cbUseEnergyEstimation = checked && s.process.cbUseEnergyEstimationEnabled;
        if (s.process.cbUseEnergyEstimation) g.cbUseProvidedEnergyForGain = false;
    } else if (control == "cbUseProvidedEnergyForGain") {
        g.cbUseProvidedEnergyForGain = checked;
        if (checked) s.process.cbUseEnergyEstimation = false;
    } else if (control == "cbSelectIllumPMTs") {
        g.cbSelectIllumPMTs = checked;
        if (checked) g.cbDefineSets = false;
        s.detView.mode = checked ? ViewMode::CentralPmts : ViewMode::Navigation;
        return Change::Settings | Change::DetectorView;
    } else if (control == "cbDefineSets") {
        g.cbDefineSets = checked;
        // Defining sets also restricts the estimation to user-defined quartets, and that box stays
        // on when this one is unchecked later.
        if (checked) g.cbSelectIllumPMTs = false, g.cbOnlyUserDefinedQuartets = true;
        // A half-marked set is dropped on both checking and unchecking, so the next click starts a
        // new one.
        s.gainMarks.marking.clear();
        s.detView.mode = checked ? ViewMode::Quartets : ViewMode::Navigation;
        return Change::Settings | Change::DetectorView;
    } else if (control == "cbUseStatisticsOfAll") {
        g.cbUseStatisticsOfAll = checked;
    } else if (control == "cbDOntLinkCentral") {
        g.cbDOntLinkCentral = checked;
    } else if (control == "cbSecondReplaceCutOffByStat") {
        g.cbSecondReplaceCutOffByStat = checked;
    } else if (control == "cbOnlyUserDefinedQuartets") {
        g.cbOnlyUserDefinedQuartets = checked;
    } else if (control == "cbLimitEnergy") {
        g.cbLimitEnergy = checked;
    } else if (control == "cbShowOnGraph") {
        g.cbShowOnGraph = checked;
    } else {
        return {};
    }
    return Change::Settings;
}

Changes MarkCentralPm(RunState& s, int pm) {
    if (pm < 1 || pm > s.pm.Count) return {};
    auto& c = s.gainMarks.central[pm];
    // A second click on the same PM removes its central mark. The neighbours depend on all central
    // PMs, so they are worked out again after either change.
    c = s.gainMarks.isCentral(pm) ? CentralMark::None : CentralMark::Central;
    remarkNeighbours(s);
    return Change::DetectorView;
}

Changes ClearCentralMarks(RunState& s) {
    const int n = std::clamp(s.pm.Count, 0, kMaxPms);
    for (int i = 1; i <= n; ++i)
        if (s.pm.Active[i] && s.gainMarks.isCentral(i)) s.gainMarks.central[i] = CentralMark::None;
    remarkNeighbours(s);
    return Change::DetectorView;
}

// A set takes five clicks: four different PMs, then the first again to close it. For example 5, 6,
// 9, 8, 5 stores {5, 6, 9, 8}; a repeat among the first four or a different fifth PM drops the
// marking, and the user starts over.
Changes MarkSetPm(RunState& s, int pm) {
    if (pm < 1 || pm > s.pm.Count) return {};
    auto& m = s.gainMarks.marking;
    if (m.size() < 4) {
        if (std::find(m.begin(), m.end(), pm) != m.end()) {
            s.host->message("Four distinctive PMTs has to be marked!");
            m.clear();
        } else {
            m.push_back(pm);
        }
        return Change::DetectorView;
    }
    if (pm != m[0]) {
        s.host->message("You should start and finish with the same PMT!");
        m.clear();
        return Change::DetectorView;
    }
    // The midpoints of the two diagonals coincide for a square or a rhombus.
    const PmArray& p = s.pm;
    // The first side sets the scale of the tolerance. Corners (0,0), (10,0), (10,10), (0,10) have
    // both midpoints at (5,5) and pass. The same corners clicked crosswise as (0,0), (10,10),
    // (10,0), (0,10) give midpoints (5,0) and (5,10), and dy = -10 fails at a tolerance of 10
    // percent. So the PMs must be clicked in order around the outline; other parallelograms pass
    // too.
    const double side = std::hypot(p.X[m[1]] - p.X[m[0]], p.Y[m[1]] - p.Y[m[0]]);
    const double tol = side * s.settings.exp.eTolerance.value / 100.0;
    const double dx = (p.X[m[0]] + p.X[m[2]]) / 2 - (p.X[m[1]] + p.X[m[3]]) / 2;
    const double dy = (p.Y[m[0]] + p.Y[m[2]]) / 2 - (p.Y[m[1]] + p.Y[m[3]]) / 2;
    if (std::fabs(dx) > tol || std::fabs(dy) > tol) {
        s.host->message("Rectangle formed by the PMT centers should be center-symmetric!");
    } else {
        s.gainMarks.sets.push_back({m[0], m[1], m[2], m[3]});
    }
    // The marking ends here whether the set was stored or refused.
    m.clear();
    return Change::DetectorView | Change::Settings;
}

// Finished sets, central marks and the mode of the detector view are left alone.
void clearGainMarking(RunState& s) {
    s.settings.gains.cbSelectIllumPMTs = s.settings.gains.cbDefineSets = false;
    s.gainMarks.marking.clear();
}

Changes ClearSets(RunState& s) {
    s.gainMarks.sets.clear();
    s.gainMarks.marking.clear();
    return Change::DetectorView | Change::Settings;
}

std::vector<std::string> setListTexts(const RunState& s) {
    // The first row is the count, so two sets give three rows and set k stands in row k when rows
    // count from 0 and sets from 1.
    std::vector<std::string> t{std::to_string(s.gainMarks.sets.size()) + " sets defined"};
    for (const auto& set : s.gainMarks.sets) t.push_back(setText(set));
    return t;
}

}  // namespace zarp
