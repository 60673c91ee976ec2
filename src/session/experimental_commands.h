#pragma once
// The commands of the experimental-data input tab on the whole program state: loading PM positions,
// experimental events and the PM-hits log of a mask simulation with its set-up, recognising the array,
// entering and leaving experimental-data mode, and the fields and boxes of the tab.

#include <string>
#include <string_view>

#include "core/changes.h"
#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// Experimental-data mode: PM positions or a simulated set are loaded; the array comes from the file,
// the array-layout controls and the simulation commands are disabled.
inline bool ExperimentalModeOn(const RunState& s) {
    return !s.flags.SimulationMode;
}

// What a command asks of the windows beyond refreshing what `changes` names.
struct ExpCommandOutcome {
    bool done = false;  // the data set (or the positions) were loaded
    Changes changes;
    bool hideResponseWindows = false;   // the electronics and photons-per-neutron windows
    bool hideAlgorithmsWindow = false;  // the algorithms window
    bool showLogWindow = false;         // the log window, on its text log
    bool showExpPage = false;           // the "  Experimental data  " page of the main window
    bool showReconstructTab = false;    // its "    Reconstruct events    " tab
};

// The open dialogs of PM positions and experimental events start in ProgramDir/Data when it exists,
// otherwise in the program folder.
std::string expDataDialogFolder(const RunState& s);

// "Load PM positions" (bloadPMTplacement): the dialog, then the file.
ExpCommandOutcome LoadPmPositions(RunState& s);
ExpCommandOutcome LoadPmPositionsFrom(RunState& s, const std::string& path);

// "Load events" of experimental data (bLoadExpData), after the PM positions: header scan, counting
// pass, the event range and the switches a data set makes usable. A broken file keeps the set loaded
// before and logs where it broke.
ExpCommandOutcome LoadExperimentalEvents(RunState& s);
ExpCommandOutcome LoadExperimentalEventsFrom(RunState& s, const std::string& path);

// "Load events" of a mask simulation log (bLoadFromMaskSim): PMTmap.dat and the run's parameter file
// from the folder of the log, then the events.
ExpCommandOutcome LoadSimulatedEvents(RunState& s);
ExpCommandOutcome LoadSimulatedEventsFrom(RunState& s, const std::string& path);

// The array geometry of the active PMs into the log and the "PM array properties" group
// (bEvaluateGeometry and every load).
void EvaluateArrayGeometryCommand(RunState& s);

// Back to the state before any data set: per-PM gains and cut-offs, the page's switches, the shaping
// LRF, and experimental-data mode off.
void ResetExperimentalMode(RunState& s);

// "Reset or exit exp_data processing" (bExitExpMode): simulation mode with the regular array selector.
Changes ExitExpMode(RunState& s);

// The processed events of the loaded set are stale: the event list is emptied. `silent`: no
// detector-view redraw. Returns the windows to refresh.
Changes ResetProcessedData(RunState& s, bool silent = false);

// The fields of the input tab on leaving them: eUseEventsFrom, euseEventsTo, eTolerance, eStep.
// `known` is false for any other name.
CommitOutcome commitInputDataField(RunState& s, std::string_view control, std::string_view typed);
std::string inputDataFieldText(const RunState& s, std::string_view control);

// The boxes of the input tab: cbLoadExperimental, cbLoadSimulated, cbExpDataHaveEnergy,
// cbuseFirstEvents, cbAutomaticArrayData, cbLoadedArraySymmetry. Returns the windows to refresh.
Changes setInputDataChoice(RunState& s, std::string_view control, int value);
int inputDataChoice(const RunState& s, std::string_view control);
// Whether a control of the input tab can be used now.
bool inputDataControlEnabled(const RunState& s, std::string_view control);

}  // namespace zarp
