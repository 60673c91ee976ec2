#pragma once
// Data processing of a loaded event set: every event of the range is conditioned, filtered and
// reconstructed (CoG, maximum likelihood or least squares), its energy and reduced chi-square are
// computed with the LRF, and the accepted events are kept in file order. The events are read once,
// in order, and handed out in blocks of 50 to workers with their own scratch; the blocks are merged
// back in file order, so the list and its sums do not depend on the number of threads.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "expdata/conditioning.h"
#include "expdata/event_set.h"
#include "expdata/filters.h"
#include "geometry/pm_array.h"
#include "reconstruction/cog.h"
#include "reconstruction/event_list.h"
#include "reconstruction/least_squares.h"
#include "reconstruction/lrf_store.h"
#include "reconstruction/response_store.h"

namespace zarp {

// The run yields to the user interface, moves the gauge and looks at "Stop" every this many events
// (at event numbers that are multiples of it).
inline constexpr int32_t kProcessPollEvents = 50;

// Everything one processing run reads, prepared before its first event. The references must outlive
// the run; nothing here is changed by it.
struct ProcessSetup {
    const EventSet& set;
    const PmArray& pm;
    const ResponseStore& lrf;
    const OpticsState& optics;
    int pmShape = 0;  // cbPMTshape, for the 2D lookups
    Host* host = nullptr;

    EventRange range{};
    bool energyColumn = false;  // the lines carry the loaded energy after the signals
    ConditioningSetup conditioning{};
    EventFilters filters{};

    int method = kCenterOfGravity;  // kCenterOfGravity, kMaximumLikelihood or kLeastSquares
    bool lrfReady = false;
    double stretchX = 1.0, stretchY = 1.0;
    int32_t searchZoneUm = 8000;  // seSearchZone: the coarse ML zone is round(zone / 1000) nodes
    bool reconstructEnergy = false;
    int32_t iNE = 1;
    LsOptions ls{};
    bool detailedLog = false;
    int threads = 1;
};

// One block of events merged into the run: called on the calling thread before the events from
// `firstEvent` on are taken, at every multiple of kProcessPollEvents. Returns true to stop there
// (the events from firstEvent on are then not taken).
using ProcessPoll = std::function<bool(int32_t firstEvent, int percent)>;

struct ProcessResult {
    std::vector<TOneEvent> events;  // accepted, in file order
    int32_t count = 0;
    double chi2Sum = 0.0, energySum = 0.0, loadedEnergySum = 0.0;  // added in file order
    bool interrupted = false;
    std::optional<EventFileError> error;  // the file could not be opened or read to the range's end
    bool openFailed = false;
    std::vector<std::string> detailLog;  // dropped events, with the detailed log on, in file order
};

// Runs the pass. `poll` may be empty (no stop, no gauge).
ProcessResult ProcessEvents(const ProcessSetup& setup, const ProcessPoll& poll);

// The means kept beside the list: sum / count, or 1 without an accepted event.
inline double averageOrOne(double sum, int32_t count) {
    return count > 0 ? sum / count : 1.0;
}

// The file of "Save reconstruction data": a heading, then X, Y, energy and chi-square of each event
// in the 23-character scientific form, CR LF after each line.
std::string reconstructionDataText(const std::vector<TOneEvent>& events);

}  // namespace zarp
