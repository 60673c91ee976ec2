#pragma once
// The command line of the batch program: its sub-commands and options, and the run of the one asked
// for.

#include <iosfwd>
#include <string>

#include "batch/batch_host.h"

namespace zarp {

inline constexpr const char* kBatchVersion = "zarp-batch 0.62 (program version 062)";

// Parses the command line and runs its sub-command on `host`; help and version go to `out`, every
// message and progress line to the host's error stream. Returns the exit code: 0 done, 1 the run or
// its files failed, 2 a bad command line.
int batchMain(int argc, const char* const* argv, BatchHost& host, std::ostream& out,
              const std::string& programDir);

}  // namespace zarp
