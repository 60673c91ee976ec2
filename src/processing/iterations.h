#pragma once
// One cycle of the adaptive LRF and gain iterations on a loaded flood set: every event of the range is
// given a position (stored ML/LS results of a Process data run, or reconstructed here with the current
// LRFs in the parallel block scheme), the signal of every active PM is collected against the
// event-to-PM distance, the optional gain optimisation compares the signals with the LRF, and the
// samples are shaped into the new LRFs and sigma tables. The samples are added in file order on the
// calling thread, so the new tables do not depend on the number of threads.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "expdata/conditioning.h"
#include "expdata/event_set.h"
#include "expdata/filters.h"
#include "expdata/lrf_shaping.h"
#include "geometry/pm_array.h"
#include "processing/event_blocks.h"
#include "reconstruction/event_list.h"
#include "reconstruction/least_squares.h"
#include "reconstruction/response_store.h"

namespace zarp {

// The run looks at "Stop" and moves the gauge before every 25th event.
inline constexpr int32_t kIterationPollEvents = 25;

inline constexpr const char* kGainsInIndividualMode =
    "Error: trying to optimise gains while in individual LRF mode";
inline constexpr const char* kNoDataAboveWeightIndividual =
    "End of the response field reached but no data above the indicated weight has been found! Exiting";
inline constexpr const char* kNoDataAboveWeightCommon =
    "End of response field reached but no data above the indicated weight has been found! Exiting";

// Everything a cycle reads besides the LRF tables and the gains, fixed for the whole command.
struct IterationSetup {
    const EventSet& set;
    const PmArray& pm;  // centres, active PMs, the simulation gains of a simulated set
    const OpticsState& optics;
    int pmShape = 0;
    Host* host = nullptr;

    EventRange range{};
    ConditioningSetup conditioning{};  // its gains are the effective gains of the whole run
    EventFilters filters{};
    int method = 0;  // kCenterOfGravity, kMaximumLikelihood or kLeastSquares
    double stretchX = 1.0, stretchY = 1.0;
    int32_t searchZoneUm = 8000;
    bool reconstructEnergy = false;
    int32_t iNE = 1;
    LsOptions ls{};
    bool detailedLog = false;
    int threads = 1;

    ShapingSettings shaping{};
    std::vector<double> shapingLrf = std::vector<double>(kShapingBins, 0.0);
    bool gainOptimisation = false;
    double goMinUm = 12000.0, goMaxUm = 20000.0;
    bool corrForEnergy = true;
    bool useEstimatedGains = false;
    bool simulatedSet = false;  // the gain log shows the simulation's gains too

    std::string tmpFolder{};  // the diagnostic tables go here; empty: none are written
};

enum class CycleEnd {
    Done,
    Stopped,        // "Stop" was seen
    GainModeError,  // gain optimisation with individual LRFs
    NoData,         // no bin above the weight limit
    FileError,      // the events file or a diagnostic table
};

struct CycleResult {
    CycleEnd end = CycleEnd::Done;
    std::vector<std::string> log;  // in the order of the run
    std::string message;           // the message that ends the command
    std::optional<EventFileError> fileError;
    int64_t events = 0;  // events whose samples were collected
};

// Runs one cycle. `lrf` is read by the reconstruction and replaced by the new tables when the cycle
// ends with Done; `gains` (EstimatedGain, by PM number) is set by the gain optimisation. `stored`:
// the event list of a Process data run whose ML/LS positions are to be used, or null.
CycleResult RunIterationCycle(const IterationSetup& setup, ResponseStore& lrf,
                              std::array<double, kMaxPms + 1>& gains, const std::vector<TOneEvent>* stored,
                              const BlockPoll& poll);

// The new LRFs after the last cycle: "LRF.dat", or "LRF-" + PM + ".dat" for each active PM, in `folder`.
bool WriteIterationLrfs(const std::string& folder, const ResponseStore& lrf, const PmArray& pm);

// A gain in the form of the gain log: 4 significant digits, 3 decimals, thousands separators.
std::string gainLogNumber(double g);

}  // namespace zarp
