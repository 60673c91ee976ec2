#pragma once
// What every window's commit does with the whole program state once its table rule has run.

#include <vector>

#include "core/field_rules.h"
#include "reconstruction/lrf_store.h"
#include "session/engine_inputs.h"
#include "session/run_state.h"

namespace zarp {

// A commit whose change made the results stale invalidates them, except during start-up (then the
// outcome no longer reports it).
void settleResults(RunState& s, CommitOutcome& o);

// What the registered events were reconstructed on: the PM centres, their size, shape and kind, and
// the settings the generated centres follow (a redraw builds them from these).
struct ArrayFootprint {
    int count = 0;
    std::vector<double> x, y;  // PMs 1..count
    int32_t size = 0;          // iPMTd
    int shape = 0;             // cbPMTshape
    int kind = 0;              // cbxPMsi
    int columns = 0, rows = 0, packing = 0;
    int32_t pitch = 0;
    friend bool operator==(const ArrayFootprint&, const ArrayFootprint&) = default;
};
ArrayFootprint arrayFootprintOf(const RunState& s);

// Empties the list of registered events and their density on the detector view, with the marks of
// the last run ("Clear events" of a run does the same to the list).
void clearRegisteredEvents(RunState& s);

// The events of an earlier array belong neither on the new one nor in the reconstruction data saved
// beside a parameter file that describes only the new one: when the array differs from `before`
// (taken as the command began) the registered events are cleared and the outcome says the results
// and the detector view changed.
void settleArray(RunState& s, const ArrayFootprint& before, CommitOutcome& o);

// The one staleness rule of the LRF, for every command that may change what it is computed from:
// when the settings of `before` (taken as the command began) differ now, the LRF is not ready and
// the outcome says so (Change::Lrf).
void settleResponse(RunState& s, const LrfInputs& before, CommitOutcome& o);

}  // namespace zarp
