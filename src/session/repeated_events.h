#pragma once
// "SIMULATE N events" at one source position: the inner loop RepeatEvents (also the step of the
// area scan), the distortion factors, the statistics, the autosave and the report.

#include <cstdint>

#include "session/run_state.h"
#include "session/simulation_commands.h"
#include "simulation/run_partial.h"

namespace zarp {

inline constexpr const char* kScreenBinsMissing =
    "Critical failure: Memory stream is not assigned! Report the bug please";

struct RepeatOptions {
    bool singlePoint = true;  // the single-point page: sums of signals, registration, window events
    // A source of the run's own (the distortion steps) in place of the user's (iSH, iSV).
    bool ownSource = false;
    double sourceX = 0.0, sourceY = 0.0;
    bool anodesOff = false;  // the emission points do not snap to the anode strips
    // Reproducible parallel streams: event i of this run draws from the stream of event number
    // streamOffset + i, so that runs within one run (the distortion steps) draw numbers of their own.
    uint64_t streamOffset = 0;
};

// Simulates n events at the source (iSH, iSV, or the options' own) into RunX / RunY and s.repeat
// (mean, sigma, sums).
// Returns false when the run was stopped.
// With cbParallelStreams the events are simulated on iNumThreads threads, each event from its own
// stream (seSeed, RunNumber, event number); the results are merged in event order on the calling
// thread, which also registers them and processes the window events, so every list, sum and file is
// the same for any number of threads.
bool RepeatEvents(RunState& s, int32_t n, const SimulationHooks& hooks, const RepeatOptions& options = {});

// Only the events first + 1 .. first + count of an n-event run, always in reproducible parallel
// streams (keyed by seSeed, RunNumber and the event number, whatever the range), into `part`; nothing
// is registered and RunX / RunY and s.repeat are left as they are. The caller brackets the run and
// prepares the reconstruction as "SIMULATE N events" does. The parts of a run merged in order
// (mergeRunPartial) are the whole run bit for bit, provided each part starts from the LRF span and
// search zone the part before it ended in (part.start, part.end). False when stopped.
bool RepeatEventsRange(RunState& s, int32_t n, int64_t first, int64_t count, RunPartial& part,
                       const SimulationHooks& hooks = {}, const RepeatOptions& options = {});

// The run-level state events can change (ML search zone, LRF span and readiness) as it is now.
RunLevelState runLevelStateOf(const RunState& s);

// The distortion factors kx, ky of the reconstruction at the source: mean shifts of runs at +-l in
// X and in Y (l = seAreaCross, seCrossEvents events each), with the anodes off and the source on its
// strip. False when stopped or when a factor is 0 (after its message). The source and anode settings
// are left as they are.
bool MeasureDistortionFactors(RunState& s, const SimulationHooks& hooks, double& kx, double& ky);

// The preparations of "SIMULATE N events" before its events: the run bracket opened, the LRFs and
// stretch factors made ready, a pending simulation-number advance applied and the run's stream noted,
// the event list and screen bins made, the distortion factors measured when corrected. False when
// the run must end (the bracket is closed again and the log says why).
bool BeginRepeatedRun(RunState& s, const SimulationHooks& hooks);

// "SIMULATE N events". Returns false when it did not run or ended early.
bool SimulateNEventsCommand(RunState& s, const SimulationHooks& hooks = {});

}  // namespace zarp
