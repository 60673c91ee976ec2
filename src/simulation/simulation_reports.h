#pragma once
// The log reports of the single-event and repeated-event runs (texts, colours, bold runs and tab
// stops) and the text of the log's legend. They take the numbers; the commands insert the blocks.

#include <cstdint>
#include <string>

#include "core/rich_log.h"
#include "simulation/run_records.h"

namespace zarp {

inline constexpr uint32_t kLogRed = 0xFF0000;
inline constexpr uint32_t kLogBlue = 0x0000FF;
inline constexpr uint32_t kLogGreen = 0x008000;

// What a run was: the line of its report that names the method, the PM array, the number of events
// and photons per neutron, and how long it took.
struct RunSummary {
    std::string method;   // "Maximum Likelihood"
    std::string array;    // "19 PMTs", "8 x 8 SiPMs (square packing)"
    int64_t events = 0;   // 0: a run without events (LRF generation)
    int32_t photons = 0;  // iNE
    uint64_t durationMs = 0;
};

// "Maximum Likelihood, 19 PMTs, 1000 events, 250000 photons/n, 2.35 s" (the events left out when
// there are none).
std::string runSummaryLine(const RunSummary& r);

struct SingleEventReport {
    int32_t simNumber = 1, runNumber = 1;
    int64_t sourceX = 0, sourceY = 0;  // actual position (um)
    double recX = 0.0, recY = 0.0;     // reconstructed position (um)
    bool withEnergy = false;
    int32_t photons = 0;     // photons of the event in 4 pi
    int64_t energy = 0;      // reconstructed energy
    bool corrected = false;  // cbShowCorrected
    double corrX = 0.0, corrY = 0.0;
    bool leastSquares = false;
    int lsIterations = 0;
    std::string summary;  // runSummaryLine of the run, above the closing rule; empty: none
};

// The report of one event (tab stops 60, 100, 140).
RichLog::Block singleEventReport(const SingleEventReport& r);

// The relative energy error |photons - energy| / photons x 100 in general format with 4 digits and
// "%". An event without photons has no relative error: "-".
std::string energyDeltaText(int32_t photons, int64_t energy);

struct RepeatedEventsReport {
    int32_t simNumber = 1, runNumber = 1;
    int64_t sourceX = 0, sourceY = 0;
    double meanX = 0.0, meanY = 0.0;
    double sigmaX = 0.0, sigmaY = 0.0;
    bool distortion = false;  // cbApplyDistortionCorrection: resolution over k, factors shown
    double kx = 1.0, ky = 1.0;
    bool corrected = false;  // cbShowCorrected
    double corrX = 0.0, corrY = 0.0;
    bool solidAngles = false;  // "Show expected photo-electrons"
    double solidSigmaX = 0.0, solidSigmaY = 0.0;
    std::string summary;      // runSummaryLine of the run, above the closing rule; empty: none
    bool withStream = false;  // a line naming the random stream of the run
    RunStream stream;
};

// The resolution (FWHM of a Gaussian of that sigma), over the distortion factor when corrected.
int64_t resolutionOf(double sigma, bool distortion, double k);

// The report of a repeated run (tab stops 20, 75, 130, 185, 240, 295).
RichLog::Block repeatedEventsReport(const RepeatedEventsReport& r);

// A repeated run stopped before its statistics: the heading of the run and how far it got,
// "Stopped after 120 of 1000 events".
struct StoppedRunReport {
    int32_t simNumber = 1, runNumber = 1;
    int64_t done = 0, total = 0;
};
RichLog::Block stoppedRunReport(const StoppedRunReport& r);
// The random stream of a run in words: "classic (LCG), seed S", "classic (RAN2), seed S" or
// "reproducible parallel (Philox4x32-10), seed S, run R".
std::string runStreamText(const RunStream& s);
// The report line naming the stream: "Random stream: " + runStreamText.
void addRunStreamLine(RichLog::Block& b, const RunStream& s);

// The message of the log's "Legend" button; `showCorrectedCaption` is the caption of cbShowCorrected.
std::string logLegendText(const std::string& showCorrectedCaption);

}  // namespace zarp
