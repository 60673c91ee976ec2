#pragma once
// What every window's commit does with the whole program state once its table rule has run.

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// A commit whose change made the results stale invalidates them, except during start-up (then the
// outcome no longer reports it).
void settleResults(RunState& s, CommitOutcome& o);

}  // namespace zarp
