#pragma once
// The "iterate" sub-command: a loaded data set (as "process" loads it), the shaping LRF from a file,
// and the cycles of "Perform iterations"; writes the LRF of the last cycle as "Save LRF(s)" does
// (LRF.dat with LRFSIGMA.dat, or one pair per PM in individual mode), the diagnostic tables and the
// undo snapshot of the run below tmp/, and the set-up beside them.

#include "batch/batch_commands.h"
#include "batch/batch_host.h"

namespace zarp {

inline constexpr const char* kIteratedLrfFile = "LRF.dat";

int runIterate(BatchHost& host, const BatchOptions& o);

}  // namespace zarp
