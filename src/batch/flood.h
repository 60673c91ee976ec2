#pragma once
// Synthetic flood data sets with a known truth: the file names beside the events file, the area and
// gains of the command line, and the lines of the events, PM map, PM positions and truth files. The
// event loop itself is the batch command's (runFlood); what is here is plain text work.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/pm_array.h"
#include "optics/pm_signals.h"

namespace zarp {

// The rectangle the events are spread over, um.
struct FloodArea {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

enum class FloodFormat { Experimental, Logger };

// The files of one flood beside the events file `events` (a path): "<stem>_pm.dat" (experimental
// PM positions), "PMTmap.dat" and "<stem>.ini" (logger), "<stem>_truth.dat" (both).
struct FloodFiles {
    std::string events, positions, pmtMap, parameters, truth;  // bare file names
};
FloodFiles floodFilesOf(const std::string& events);

// "X0,Y0,X1,Y1" in um, X0 < X1 and Y0 < Y1; nullopt with the reason in `error`.
std::optional<FloodArea> parseFloodArea(const std::string& text, std::string& error);

// The area the array covers: the bounding box of the PM centres widened by half the PM size, so
// that events fall under every photocathode up to its outer edge.
FloodArea arrayFloodArea(const PmArray& pm, double pmHalfSize);

// A relative gain per PM, one number per line (empty lines and lines starting with "#" skipped):
// exactly `pmCount` positive finite numbers. nullopt with the reason in `error`.
std::optional<std::vector<double>> readFloodGains(const std::string& path, int pmCount, std::string& error);

// ---- file texts (CR LF line ends, as the program's other data files) --------------------------------

// Experimental events file: one header line, then per event the signals of PM 1..N (hits times the
// PM's relative gain, in the shortest exact form) and, with `energy`, the event energy.
std::string floodExperimentalHeader(int pmCount, bool energy);
std::string floodExperimentalLine(const PmSignals& sg, const std::vector<double>& gains, bool energy,
                                  double eventEnergy);
// The experimental PM positions file: "X Y" per PM, no header.
std::string floodPmPositionsText(const PmArray& pm);

// PM-hits logger file: the header lines of the mask run's logger (maskLoggerHeader), then per event
// Xcapture Ycapture Xreconstructed Yreconstructed, the hits of PM 1..N times the gain rounded to an
// integer (half to even) and, with `energy`, the event energy; PMTmap.dat is the logger's (pmtMapText).
std::string floodLoggerLine(int32_t x, int32_t y, double recX, double recY, const PmSignals& sg,
                            const std::vector<double>& gains, bool energy, double eventEnergy);

// The truth file: three header lines (what the flood is, the gains used, the column format), then
// the true event point "X Y" (integers, um) per event in file order.
std::string floodTruthHeader(const std::string& eventsName, int64_t events, const FloodArea& area,
                             int32_t seed, const std::vector<double>& gains);
std::string floodTruthLine(int32_t x, int32_t y);

// The relative gain of a signal written as an integer hit count.
int64_t gainedHits(int32_t hits, double gain);

}  // namespace zarp
