#pragma once
// The commands of the "    Reconstruct events    " tab on the whole program state: "Process data"
// (every event of the range reconstructed, filtered and kept in the event list), the choice of the
// algorithm, "Save reconstruction data". None of them needs a window: the batch program runs them
// with its own host.

#include <string>

#include "core/changes.h"
#include "processing/process_data.h"
#include "session/run_state.h"

namespace zarp {

inline constexpr const char* kNoLrfProvided = "Light Response Function  is not provided!";
inline constexpr const char* kUnconvertedSignals =
    "Convertion of PMT signal to photoelectrons was not activated while the max PMT signal <10. Abort?";
inline constexpr const char* kEventsNotReady = "Events data are not ready! Click \"Process\" button!";
inline constexpr const char* kNoChiSquare = "n/a - define LRF first!";

struct ProcessOutcome {
    bool ran = false;  // the pass ran (to its end or to a stop)
    Changes changes;
    bool showLrfTab = false;     // the "    LRF    " tab is to be shown
    bool showEnergyTab = false;  // the "   Energy   " tab
};

// "Process data" (bProcessIterationData). `silent`: after an experimental load - no question about
// unconverted signals, no detector-view redraw by the reset. The threads are iNumThreads; the result
// does not depend on them.
ProcessOutcome ProcessData(RunState& s, bool silent = false);

// What a pass of data processing reads, from the state as it is now (the references are the state's).
ProcessSetup processSetupOf(const RunState& s, int threads);

// The LRF is ready for data processing: "Ready?" of the LRF tab does not show "No".
inline bool ProcessingLrfReady(const RunState& s) {
    return s.expView.lRespready != "No";
}

// The boxes CoG / ML / LS: method 0, 1 or 3. Checking one unchecks the others and selects the same
// item of the simulation's algorithm selector; the processed data are reset.
Changes chooseProcessMethod(RunState& s, int method);

// "Save reconstruction data": the dialog, then the file. The message when there is nothing to save.
bool SaveExpReconstructionData(RunState& s);
bool SaveExpReconstructionDataTo(RunState& s, const std::string& path);

}  // namespace zarp
