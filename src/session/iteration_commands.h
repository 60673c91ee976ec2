#pragma once
// The commands of the "     Adaptive algorithms     " tab on the whole program state: "Perform
// iterations" (cycles of reconstruction, sample collection and LRF shaping, with the optional gain
// optimisation), its "Stop", and "Undo last iteration(s)" with the snapshot taken before the first
// cycle. None of them needs a window: the batch program runs them with its own host.

#include <string>

#include "core/changes.h"
#include "processing/iterations.h"
#include "session/run_state.h"

namespace zarp {

inline constexpr const char* kNoZeroIterationLrf = "Zero-iteration response is not supplied";
inline constexpr const char* kIterationInterrupted = ">Iteration has been interrupted!\r\n";

struct IterationOutcome {
    bool ran = false;       // the cycles started
    bool finished = false;  // every cycle ran
    bool stopped = false;   // "Stop" ended the run and the snapshot was restored
    int cycles = 0;         // cycles completed
    Changes changes;
    bool showEnergyTab = false;  // the "   Energy   " tab
};

// "Perform iterations" (bPerformIterations). The folder of "tmp" is the program folder's unless
// `programDir` names another (the batch program writes into its output folder).
IterationOutcome PerformIterations(RunState& s);
IterationOutcome PerformIterationsIn(RunState& s, const std::string& programDir);

// What a cycle reads, from the state as it is now.
IterationSetup iterationSetupOf(const RunState& s, int threads);

// The snapshot of the current gains and LRFs below `programDir`; false (with the message shown when
// the old one could not be removed) when it could not be written.
bool TakeIterationSnapshot(RunState& s, const std::string& programDir);

// "Undo last iteration(s)" (bUndoIteration): the gains and LRFs of the snapshot; the message with the
// failure code, or the log line of success.
Changes UndoIterations(RunState& s);
Changes UndoIterationsIn(RunState& s, const std::string& programDir);

}  // namespace zarp
