#pragma once
// What every window's commit does with the whole program state once its table rule has run.

#include "core/field_rules.h"
#include "reconstruction/lrf_store.h"
#include "session/engine_inputs.h"
#include "session/run_state.h"

namespace zarp {

// A commit whose change made the results stale invalidates them, except during start-up (then the
// outcome no longer reports it).
void settleResults(RunState& s, CommitOutcome& o);

// The one staleness rule of the LRF, for every command that may change what it is computed from:
// when the settings of `before` (taken as the command began) differ now, the LRF is not ready and
// the outcome says so (Change::Lrf).
void settleResponse(RunState& s, const LrfInputs& before, CommitOutcome& o);

}  // namespace zarp
