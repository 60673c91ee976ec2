#pragma once
// The one process-wide state of a program run, assembled from what each subsystem owns: settings,
// PM table, event signals, LRFs, optical tables, view states, plus the run flags and counters and the
// log. The windows and the whole-program commands hold it; the subsystems get the pieces they need.

#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/rich_log.h"
#include "core/rng.h"
#include "core/sim_number.h"
#include "expdata/event_set.h"
#include "expdata/expdata_settings.h"
#include "expdata/expdata_view.h"
#include "expdata/filter_settings.h"
#include "expdata/iteration_settings.h"
#include "geometry/detector_settings.h"
#include "geometry/pm_array.h"
#include "optics/optics_settings.h"
#include "optics/optics_state.h"
#include "optics/pm_signals.h"
#include "physics/calc_settings.h"
#include "physics/drift_settings.h"
#include "physics/mask_settings.h"
#include "physics/track_settings.h"
#include "physics/track_state.h"
#include "processing/gain_estimation.h"
#include "processing/process_state.h"
#include "processing/single_event_state.h"
#include "reconstruction/alg_settings.h"
#include "reconstruction/crlb.h"
#include "reconstruction/event_list.h"
#include "reconstruction/response_store.h"
#include "simulation/area_scan.h"
#include "simulation/mask_run.h"
#include "simulation/run_records.h"
#include "simulation/simulation_settings.h"
#include "view/detector_view_state.h"
#include "view/gain_marks.h"
#include "view/graph_state.h"
#include "view/view_state.h"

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

// Menu switches of the main window.
struct MenuSettings {
    bool Saveplacementonexit1 = true;
    bool Alwayssaveparametersonexit1 = false;
    bool Alwaysloadparametersonprogramstart1 = false;
    bool Autosafe2 = true;
    bool Resetrandomseedeverysimulation1 = false;
    bool VerticalOrientation = true;  // the main window's layout; the menu item names the other one
};

struct RunSettings {
    DetectorSettings det;
    SimulationSettings sim;
    MenuSettings menu;
    DistortionSettings dc;
    ExpDataSettings exp;
    FilterSettings filters;
    IterationSettings iter;
    CalcSettings calc;
    AlgSettings alg;
    OpticsSettings optics;
    TrackSettings tracks;
    DriftSettings drift;
    MaskSettings mask;
    GainSettings gains;  // the window estimating gains from flood data
};

class RunState {
public:
    explicit RunState(Host& h) : host(&h) {}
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
    Rng rng;             // the one random stream of the normal runs and the generator tests
    ResponseStore lrf;   // the light response functions
    OpticsState optics;  // loaded PM responses and optical tables
    TrackState physics;  // capture physics tables and the neutron event file
    EventSet eventSet;   // the loaded experimental or simulated data set
    ExpDataView expView;
    RichLog expLog;  // the experimental-data memo of the log window
    CrlbState crlb;  // Cramer-Rao bound map of the current LRFs
    // Data processing: the results kept beside the event list, the settings of its tab.
    ProcessState process;
    GainMarks gainMarks;           // central PMs and sets of four PMs marked for the gain estimation
    SingleEventState singleEvent;  // the "  Single event  " page
    IterationView iteration;       // the adaptive iterations: what their tab shows, the undo snapshot

    int32_t RunNumber = 1;
    int32_t RegisteredCount = 0;  // registered events of the current list
    int RunMode = 0;              // mode given to the last BeginRun
    int32_t AnodePitchAtRun = 1000;
    double AngularNorm = 1.0;  // normaliser of the angular response

    // Reconstructed positions of the current repeated-event run.
    std::vector<double> RunX = std::vector<double>(kMaxEventsPerLocation);
    std::vector<double> RunY = std::vector<double>(kMaxEventsPerLocation);
    RepeatRunStats repeat;
    EventList events;
    ScreenBinCounts ScreenBins;
    AreaScanState scan;  // the area scan's maps and what its commands show
    NeutronMask mask;    // the loaded mask picture and its placement
    MaskRunState maskRun;

    std::string ProgramDir;  // folder of the executable
    std::string WorkDir;     // the dated folder below Data, set at start-up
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
