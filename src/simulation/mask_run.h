#pragma once
// The parts of a mask run that do not need the whole program state: where the neutrons come from
// (uniform over the mask, or a point source whose angles span the mask), the PM-hits logger's lines
// and its PM map, and the files of the registered events (binned counts, reconstructed positions).

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/rng.h"
#include "geometry/pm_array.h"
#include "optics/pm_signals.h"
#include "physics/neutron_mask.h"
#include "reconstruction/event_list.h"

namespace zarp {

// A mask that lets nothing through would keep a run going until "Stop": after this many neutrons in a
// row without a registered event the run ends. A mask passing one part in 10^4 of its box still
// registers its first event long before this, and a million mask tests take a few milliseconds.
inline constexpr int64_t kMaskAttemptsWithoutEvent = 1000000;
inline constexpr const char* kMaskPassesNothing =
    "The mask passes no neutron: no event was registered in 1000000 neutrons. The run is stopped.";

// Window messages, the counter and "Stop" are looked at every this many attempts and registered events.
inline constexpr int kMaskRunCheckEvery = 50;

// The neutron source of a mask run.
struct MaskSource {
    MaskBox box;
    bool pointSource = false;  // capture mode with a point source at (deltaX, deltaY), distance d
    double deltaX = 0.0, deltaY = 0.0, distance = 1.0;
    double thetaX0 = 0.0, thetaX1 = 0.0, thetaY0 = 0.0, thetaY1 = 0.0;  // angle ranges, radians
};
MaskSource UniformMaskSource(const MaskBox& box);
MaskSource PointMaskSource(const MaskBox& box, double deltaX, double deltaY, double distance);

// One neutron at the mask: where it meets the detector, um (X is drawn first).
struct MaskNeutron {
    double x = 0.0, y = 0.0;
};
MaskNeutron DrawMaskNeutron(const MaskSource& src, Rng& rng);

// ---- the PM-hits logger --------------------------------------------------------------------------

// The three header lines (CR LF each).
std::string maskLoggerHeader();
// One event: capture point (integers), reconstructed position (23-character reals), the hits of PMs
// 1..pmCount each followed by a blank, and the energy when asked; then CR LF. Appended to `line`.
void appendMaskLoggerLine(std::string& line, int32_t captureX, int32_t captureY, double recX, double recY,
                          const PmSignals& sg, int pmCount, bool withEnergy, double energy);
// PMTmap.dat: the format line, then "k X Y" for every PM.
std::string pmtMapText(const PmArray& pm);
inline constexpr const char* kPmtMapFile = "PMTmap.dat";

// ---- files of the registered events ----------------------------------------------------------------

struct MaskBinning {
    int32_t xfrom = 0, yfrom = 0;
    double bin = 1.0;
    int32_t nx = 1, ny = 1;
    std::vector<int32_t> counts;  // bin (i, j) at i + j nx
};
// The counters over [xfrom, xto] x [yfrom, yto] in bins of `bin` um (0 counts as 1), each event in bin
// (trunc((X - xfrom) / b), trunc((Y - yfrom) / b)) when both lie in range.
MaskBinning BinMaskEvents(const std::vector<TOneEvent>& events, int32_t xfrom, int32_t yfrom, int32_t xto,
                          int32_t yto, double bin);
std::string binnedMaskText(const MaskBinning& b);
// "Save reconstruction": the format line, then X, Y and energy of each registered event.
std::string maskReconstructionText(const std::vector<TOneEvent>& events);

// ---- run state --------------------------------------------------------------------------------------

// What the mask page keeps between runs.
struct MaskRunState {
    bool eventsExist = false;  // the registered events come from mask runs
    int64_t lastAttempts = 0;  // neutrons of the last run, passed or not
    bool passedNothing = false;
    int progress = 0;                  // pbMask, percent
    bool binSaveEnabled = false;       // "Bin and save" (and "Clear events") after a run
    std::string registeredText = "0";  // eRegisteredEvents
    // The mask mode of the detector view: a drag that moves (1) or rotates (2) the mask, where it
    // began and what the mask was then.
    int drag = 0;
    double dragX = 0.0, dragY = 0.0;
    int32_t dragCentreX = 0, dragCentreY = 0;
    double dragAngle = 0.0;
    // The logger: open from "Start" to "Stop", one buffered stream written event by event.
    std::string loggerFile;
    std::unique_ptr<std::ofstream> logger;
    std::string loggerLine;  // the line under construction, kept to reuse its memory
    bool loggerOn() const { return logger != nullptr; }
};

}  // namespace zarp
