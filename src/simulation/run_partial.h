#pragma once
// The additive result of a part of a repeated run in reproducible parallel streams: the events
// [first, first + count) of an N-event run, each drawn from its own stream keyed by its number, so a
// run cut into parts and the parts merged in order give the whole run bit for bit.

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/pm_array.h"
#include "optics/pm_signals.h"
#include "simulation/run_statistics.h"

namespace zarp {

// What the events of a run may change for the events after them: the ML search zone grows on a
// border maximum, the LRF is made or lengthened when an event lies beyond its span. A part simulated
// from another state than the one the part before it ended in is a different run.
struct RunLevelState {
    int32_t searchZone = 0;  // seSearchZone, um
    int32_t lrfSpan = 0;     // ResponseMaxIndex
    bool lrfReady = false;
    bool operator==(const RunLevelState&) const = default;
};

struct RunPartial {
    int64_t first = 0;  // events first + 1 .. first + count (event numbers count from 1)
    int64_t count = 0;
    bool maximumLikelihood = false;  // the energies are the events' own ML energy factors
    // Per event, in event order: the reconstructed position and its energy factor.
    std::vector<double> x, y, energy;
    // The sums of the positions and their squares, taken one event after the other in event order.
    double sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumYY = 0.0;
    std::array<int64_t, kMaxPms + 1> sumHits{}, sumPe{};
    RunLevelState start, end;  // before the first event and after the last
};

// Appends one event (its position, energy factor and the Hits and Pe of PMs 1..pmCount).
void addRunEvent(RunPartial& p, double x, double y, double energy, const PmSignals& sg, int pmCount);

// Appends `next`, the part that follows `into`, as if its events had been simulated after those of
// `into`: the position sums continue event by event, so merging the parts of a run in order gives
// the sums of the whole run exactly. An empty `into` takes `next` as it is. Throws
// std::invalid_argument when `next` does not start at the event after `into`'s last, or started from
// another run-level state than the one `into` ended in (that part has to be simulated again from
// into.end).
void mergeRunPartial(RunPartial& into, const RunPartial& next);

// Mean and spread of the part's positions as a run at one location takes them: from the positions
// (N - 1) when they fit the location buffer (kMaxEventsPerLocation), else from the sums.
MeanSigma runPartialStatistics(const RunPartial& p);

}  // namespace zarp
