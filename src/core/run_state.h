#pragma once
// The one process-wide state of a program run: settings, PM table, event signals, run flags and
// counters, the log, and the UI state the engine decides. Passed by reference to every operation.

#include <cstdint>
#include <string>
#include <vector>

#include "core/detector_view_state.h"
#include "core/graph_state.h"
#include "core/host.h"
#include "core/optics_state.h"
#include "core/pm_array.h"
#include "core/response_store.h"
#include "core/rich_log.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/window_placement.h"

namespace zarp {

struct RunFlags {
    bool RunInProgress = false;
    bool EditPending = false;
    bool CloseRequested = false;
    bool StopRequested = false;
    bool LrfReady = false;
    bool SingleResultShown = false;
    bool RepeatResultShown = false;
    bool AdvanceSimNumber = false;
    bool GeneratedLayout = true;
    bool StartingUp = false;         // setting handlers skip cross-field checks and staleness
    bool LoadingParameters = false;  // a parameter file is being read
    bool SimulationMode = true;      // false while experimental data are processed
    bool GeometryCorrected = false;  // a geometry commit had to correct a value
    bool StretchReady = false;       // stretched-CoG data match the settings
    bool PhsLoaded = false;          // a single-photoelectron spectrum is loaded
    bool AngularLoaded = false;      // an angular response is loaded
};

// What the windows show that the engine decides; views read it when they refresh.
struct ViewState {
    std::string stretchCaption = "Strech data is NOT ready";
    std::string lrfLengthText = "0";
    bool cbShowDistEnabled = false;
    bool cbShowResEnabled = false;
    bool cbShowCorrectedEnabled = false;
    bool bSaveDistCoeffEnabled = false;
    bool bInterpolateSaveEnabled = false;
    bool saveDistortionMapEnabled = false;
    bool saveResolutionMapEnabled = false;
    bool bSaveVectorsEnabled = false;
    int progressPercent = 0;
    int areaProgressPercent = 0;
    WindowPlacement placement{};
};

class RunState {
public:
    explicit RunState(Host& host) : host(&host) {}
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    Host* host;
    RunSettings settings;
    PmArray pm;
    PmSignals signals;
    RunFlags flags;
    ViewState view;
    RichLog log;
    DetectorViewState detView;
    GraphState graph;
    Rng rng;  // the one random stream of the normal runs and the generator tests
    ResponseStore lrf;  // the light response functions
    OpticsState optics;  // loaded PM responses and optical tables

    int32_t RunNumber = 1;
    int32_t RegisteredCount = 0;  // registered events of the current list
    int RunMode = 0;              // mode given to the last BeginRun
    int32_t AnodePitchAtRun = 1000;
    double AngularNorm = 1.0;     // normaliser of the angular response

    // Reconstructed positions of the current repeated-event run.
    std::vector<double> RunX = std::vector<double>(kMaxEventsPerLocation);
    std::vector<double> RunY = std::vector<double>(kMaxEventsPerLocation);

    std::string ProgramDir;  // folder of the executable
    std::string WorkDir;     // the dated folder below Data, current after start-up
    std::string AutoLog;     // "autolog" + N + ".rtf" in WorkDir

    // Derived enabled states of the result commands.
    bool saveHitsEnabled() const { return flags.SingleResultShown; }
    bool saveReconstructionEnabled() const { return flags.RepeatResultShown; }
    // A run may start only when none is in progress and no field is half-typed.
    bool canStartRun() const { return !flags.RunInProgress && !flags.EditPending; }
};

// Results are stale: clear result flags and disable the result commands.
void InvalidateResults(RunState& s);

// The run bracket. mode: 0 single event, 1 repeated events, other values: scans, mask runs, LRFs.
void BeginRun(RunState& s, int mode);
void EndRun(RunState& s);

// After a run: count it, and advance the simulation number when a result was saved under it.
void AdvanceRunCounters(RunState& s);
// Called at the start of a run: the simulation number moves on if results were saved under it.
void ApplyPendingSimNumberAdvance(RunState& s);

}  // namespace zarp
