#pragma once
// The simulation commands on the whole program state: one event and its set-up, context and capture
// step from the state's settings, tables and generator, the silent events of the stretch evaluation,
// and the "SIMULATE one event" command.

#include <array>
#include <functional>

#include "reconstruction/cog.h"
#include "session/run_state.h"
#include "simulation/event_inputs.h"
#include "simulation/neutron_capture.h"
#include "simulation/single_event.h"

namespace zarp {

// The capture step's tables and settings, the event set-up's and the event's inputs of the state.
CaptureInputs captureInputsOf(RunState& s);
EventInputs eventInputsOf(RunState& s);

// PrepareEventSetup with the state's wavelength tables made ready first.
void PrepareEventSetup(RunState& s, EventSetup& setup, bool silent);
// A context on the run state's own signals, pixel maps and generator, at the source (iSH, iSV).
EventContext MakeEventContext(RunState& s, const EventSetup& setup);
bool SimulateEvent(RunState& s, EventContext& ctx);
CogPoint EventCoG(const RunState& s, const EventSetup& setup, const PmSignals& sg);

void EnsureCaptureTables(RunState& s);
bool EnsureEventFile(RunState& s);
bool CaptureEventPoint(RunState& s, EventSetup& setup, EventContext& ctx);

// The silent event of the automatic stretch evaluation: one event of the full chain at (x, y) with
// the active PMs in force, plain CoG. False when the run is to stop.
bool SimulateSilentCogEvent(RunState& s, double x, double y, double& cogX, double& cogY);
// What the silent events of one evaluation share: the event set-up, prepared again only when the
// evaluation has moved the PMs read out (the main PM and the active set); nothing else it reads
// changes between them.
struct SilentEventSetup {
    EventSetup setup;
    bool ready = false;
    std::array<bool, kMaxPms + 1> active{};
    int mainPm = 0;
    double mainX = 0.0, mainY = 0.0;
};
bool SimulateSilentCogEvent(RunState& s, SilentEventSetup& shared, double x, double y, double& cogX,
                            double& cogY);

// The stretch evaluation on the run state's PM table, settings and caption, at the source (iSH, iSV).
StretchEvaluation StretchEvaluationOf(RunState& s);

// What the commands need from the windows and from the subsystems outside the engine chain. Empty hooks are
// skipped.
struct SimulationHooks {
    std::function<void()> redraw;                // repaint the detector view from the run state
    std::function<void()> showAlgorithmsWindow;  // the ML search zone was enlarged
    std::function<void()> flashVerbosity;        // draws attention to the display verbosity
    std::function<void()> resetProcessedData;    // loaded-data results are stale
    // Distortion correction field (cbShowCorrected): corrects (x, y) in place.
    std::function<void(RunState&, double& x, double& y)> correct;
    std::function<void(int percent)> stretchProgress;
    // Marks one reconstructed point on the detector view (an aqua 3 x 3 square) as the run goes.
    std::function<void(double x, double y)> markPoint;
};

// Recomputes the array and the active PMs for the source, then repaints.
void RedrawDetector(RunState& s, const SimulationHooks& hooks);

// The LRFs for ML and LS, the stretch factors and LS tables: steps shared by the single and the
// repeated run. `experimentalData`: the program was in experimental-data mode at the start.
// False when the run must end (message shown, or a generation stopped).
bool PrepareReconstruction(RunState& s, const SimulationHooks& hooks, bool experimentalData);

// "SIMULATE one event". Returns false when it did not run (another run or an edit in progress) or
// ended early.
bool SimulateOneEventCommand(RunState& s, const SimulationHooks& hooks = {});

}  // namespace zarp
