#pragma once
// What the repeated-event runs keep between runs: the statistics of the last run at one source
// position (the event counts per screen bin belong to the detector view).

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/pm_array.h"
#include "view/screen_bins.h"

namespace zarp {

// The random stream a run drew from, so that it can be made again: the classic stream of the
// selected generator from seSeed, or the per-event streams of (seed, run number, event).
struct RunStream {
    bool parallel = false;  // reproducible parallel streams (Philox4x32-10)
    bool ran2 = false;      // classic: RAN2, else the default LCG
    int32_t seed = 0;       // seSeed at the start of the run
    int32_t run = 0;        // RunNumber of the run (the key of the parallel streams)
};

// The statistics of the last repeated-event run at one source position.
struct RepeatRunStats {
    double meanX = 0.0, meanY = 0.0;    // RunMean
    double sigmaX = 0.0, sigmaY = 0.0;  // RunSigma
    int32_t fwhmX = 0, fwhmY = 0;       // RunFwhm
    double kx = 1.0, ky = 1.0;          // distortion factors (1 when not measured)
    int32_t events = 0;                 // events in RunX / RunY
    std::array<int32_t, kMaxPms + 1> SumHits{}, SumPe{};
    bool registering = false;         // events of the run go to EventList and ScreenBins
    int progressStage = 0;            // 0: progress 0..100 %, 1..5: stage of the distortion sequence
    double lastMlEnergyFactor = 0.0;  // energy of the registered events: the last ML energy factor
    // The counter beside the gauge: events done of the loop's n.
    int32_t eventsDone = 0, eventsTotal = 0;
    RunStream stream;  // the stream of the last run
};

}  // namespace zarp
