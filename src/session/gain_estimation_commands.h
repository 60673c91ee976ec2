#pragma once
// Whole-state commands of the gain estimation from flood data: "Estimate gains" on the loaded data
// set, the marks of central PMs and of sets of four PMs that the detector view's modes make, and the
// scenario boxes that exclude each other.

#include <string>
#include <vector>

#include "core/changes.h"
#include "session/run_state.h"

namespace zarp {

struct GainCommandResult {
    Changes changes;
    GainOutcome outcome = GainOutcome::Stopped;
    // The cut-offs are needed but off: the main window brings its cut-off page forward and flashes
    // the cut-off group.
    bool showCutOffPage = false;
};

// "Estimate gains": runs the checked scenario on the loaded events. On success the gains are the
// estimated gains in use, shown on the PMs, logged in the experimental-data log, and the processed
// events are stale; the events the estimation selected are marked when "Visualize events " is on.
GainCommandResult EstimateGainsCommand(RunState& s);

// The scenario boxes: checking the first unchecks the other two, checking either of the others
// unchecks the first. The two energy boxes exclude each other too.
Changes setGainScenario(RunState& s, const std::string& control, bool checked);

// "Mark \"central\" PMTs": a click on PM `pm` marks it central (or takes the mark away again); the
// PMs one array step from a central PM are marked as its neighbours.
Changes MarkCentralPm(RunState& s, int pm);
// "Clear": the central marks of the active PMs go.
Changes ClearCentralMarks(RunState& s);

// "Mark 4-pmt sets": a click adds PM `pm` to the set being marked; four distinct PMs and then the
// first again add the set to the list. Messages for a repeated PM, a shape that is not
// centre-symmetric and a set that does not end where it started.
Changes MarkSetPm(RunState& s, int pm);
// A mode chosen in the detector view: the gains window's marking boxes are cleared and a set being
// marked is dropped.
void clearGainMarking(RunState& s);
// "Clear" of the set list.
Changes ClearSets(RunState& s);
// The set list as the window shows it: the count followed by " sets defined", then one entry per set.
std::vector<std::string> setListTexts(const RunState& s);

}  // namespace zarp
