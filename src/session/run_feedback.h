#pragma once
// What a run tells the user while it goes and when it is over: the gauge and the counter beside it,
// and the line of its report that says what was run and how long it took.

#include <cstdint>
#include <string>

#include "session/run_state.h"
#include "simulation/simulation_reports.h"

namespace zarp {

// The main window's gauge and counter for whatever holds the program: an LRF generation, the
// automatic stretch evaluation or the events of a repeated run (k of N). Idle: the last run's gauge
// and counter stay as they ended.
struct RunProgress {
    int percent = 0;
    std::string counter;  // "120 / 1000", "LRF 45 %", "Stretch 30 %"; empty before the first run
};
RunProgress runProgressOf(const RunState& s);

// The PM array in a few words: "19 PMTs", "8 x 8 SiPMs, square packing", "12 PMTs from table".
std::string arrayCaption(const RunState& s);
// The reconstruction method as the main window's selector names it.
std::string methodCaption(int method);

// The summary of a run of `events` events (0: none) that took `durationMs`.
RunSummary runSummaryOf(const RunState& s, int64_t events, uint64_t durationMs);

}  // namespace zarp
