#pragma once
// The one process-wide state of a program run: settings, PM table, event signals, run flags and
// counters, the log, and the UI state the engine decides. Passed by reference to every operation.

#include <array>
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

// The registered events of the repeated-event and mask runs and of data processing, in order. The
// list exists from the first run that registers events (`created`); records are freed when cleared.
struct EventList {
    bool created = false;
    std::vector<TOneEvent> records;
};

// Event counts per screen bin of the detector view. Made once, at the first repeated run, for the
// picture size of that moment, and kept at that size for the program's life: (nx + 1) x (ny + 1)
// counters, bin (bx, by) at bx + by * nx.
struct ScreenBinCounts {
    bool created = false;
    int nx = 0, ny = 0;
    int bin = 1;  // pixels per bin side at creation
    std::vector<int32_t> counts;
};

// The statistics of the last repeated-event run at one source position.
struct RepeatRunStats {
    double meanX = 0.0, meanY = 0.0;    // RunMean
    double sigmaX = 0.0, sigmaY = 0.0;  // RunSigma
    int32_t fwhmX = 0, fwhmY = 0;       // RunFwhm
    double kx = 1.0, ky = 1.0;          // distortion factors (1 when not measured)
    int32_t events = 0;                 // events in RunX / RunY
    std::array<int32_t, kMaxPms + 1> SumHits{}, SumPe{};
    bool registering = false;         // events of the run go to EventList and ScreenBins
    int progressStage = 0;            // 0: progress 0..100 %, 1..5: stage of the distortion sequence
    double lastMlEnergyFactor = 0.0;  // energy of the registered events: the last ML energy factor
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
