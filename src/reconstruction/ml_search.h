#pragma once
// Maximum likelihood position (and energy) of an event: the Poisson log-likelihood of the PM signals
// under the LRFs, maximised by brute force on square grids - a coarse 1000 um grid around the start
// point that grows while the maximum sits on its border, then a fine 50 um grid. Also the drivers for
// simulated and loaded events, the reduced chi-square of the result and the ML settings.

#include <cstdint>
#include <mutex>
#include <string>

#include "reconstruction/cog.h"
#include "reconstruction/lrf_store.h"
#include "reconstruction/rec_inputs.h"

namespace zarp {

// Return codes of one grid search.
enum MlCode : int { kMlFound = 0, kMlLrfTooShort = 1, kMlOnBorder = 2 };

// One event prepared for the search: the prepared LRF lookup (tables, known factors with zero factors
// already 1e-10, centres, by PM number) and the active PMs side by side with their signals. Built once
// per event; the search only reads it.
struct MlEvent {
    LrfLookup lookup;
    int count = 0;
    int pm[kMaxPms] = {};  // PM numbers of the active PMs, in PM order
    double X[kMaxPms] = {}, Y[kMaxPms] = {};
    double signal[kMaxPms] = {};  // s(k): integer-valued counts
    double signalSum = 0.0;       // sum of s(k) over the active PMs
    // For the bound of the search that spares logarithms: 1 / s(k) where s(k) != 0, the sum of
    // s ln s - s over those PMs (the largest value their terms can take) and of |s ln s| + |s|.
    double invSignal[kMaxPms] = {};
    double peakSum = 0.0, peakWeight = 0.0;
    bool boundUsable = false;  // every signal is 0 or within 1e-100 .. 1e100
    bool mode2D = false;
    // "Contracting grid": every driver searches with MlContractingSearch instead of the full grids.
    bool contractingGrid = false;
};

// signal is indexed by PM number (1..pm.Count); only the active PMs are taken.
MlEvent PrepareMlEvent(const LrfLookup& lookup, const PmArray& pm, const double* signal);

// The point a search starts from and, after a success, the best node with its energy.
struct MlPoint {
    double x = 0.0, y = 0.0;
    double energyFactor = 1.0;
    int64_t energy = 0;
};

// Evaluates the (2n + 1)^2 nodes around (p.x, p.y), rows first (y outer, x inner), step in um.
// Log-likelihood l = sum s ln(E A) - E A with E = sum s / sum A (at least 1e-10) when the energy is
// reconstructed, else 1; a node with l >= the best so far becomes the best (the last of equal nodes
// wins). Code 1 at once when a PM's bin trunc(d / 100) exceeds ResponseMaxIndex - 2; code 2 when the
// best node is not strictly inside the grid (p unchanged); code 0 otherwise, p = best node with its E
// and round(iNE E). An expected value of exactly 0 ends the program (internal error).
int MlGridSearch(const MlEvent& ev, int n, double step, bool reconstructEnergy, int32_t iNE, MlPoint& p);

// The fine searches around a coarse result: (15, 50), and when that finds no inner maximum (20, 50)
// from the same point; when neither does, p keeps the coarse result. Returns the last code.
int MlFineSearch(const MlEvent& ev, bool reconstructEnergy, int32_t iNE, MlPoint& p);

// The contracting grid search: a 4 x 4 grid centred on p whose outer nodes lie at +-zoneUm, evaluated
// with the full grid's likelihood and energy factor; the next grid is centred on the best node with
// its step divided by kMlContraction, until the step is below the fine step of 50 um. Returns kMlFound
// (p = best node of the last grid, its E and energy) or kMlLrfTooShort at once when a node lies beyond
// the usable span; there is no border code, the grid follows the maximum. evaluations (if given)
// receives the number of nodes evaluated.
inline constexpr int kMlContractingSide = 4;
// The next grid spans 3 / 2.2 = 1.36 old steps: the best node's cell (+-0.5 step) with a margin of
// 0.18 step on each side; the default zone of 8000 um takes 7 grids (112 nodes, final step 47 um).
inline constexpr double kMlContraction = 2.2;
inline constexpr double kMlFineStepUm = 50.0;
int MlContractingSearch(const MlEvent& ev, double zoneUm, bool reconstructEnergy, int32_t iNE, MlPoint& p,
                        int* evaluations = nullptr);
// The number of grids the contracting search evaluates for a zone (16 nodes each).
int MlContractingLevels(double zoneUm);

// The coarse grid's half-width in nodes for a zone in um: round(zone / 1000).
inline int MlZoneNodes(double zoneUm) {
    return static_cast<int>(roundToInt(zoneUm / 1000.0));
}

// ---- simulated events --------------------------------------------------------------------------

struct MlSimulatedInput {
    double cogX = 0.0, cogY = 0.0;        // CoG of the event
    double sourceX = 0.0, sourceY = 0.0;  // true source, the start when cbStartFromCoG is unchecked
    // The run lock of the guarded variant (iNumThreads >= 2): serialises the LRF extension and the
    // zone enlargement. Null: nothing else can change them (all searches run on the window thread).
    std::mutex* runLock = nullptr;
    // The event's signals (an event context's own); the whole-state form takes the run state's for null.
    const PmSignals* signals = nullptr;
};

struct MlSimulatedOutcome {
    RecResult result;           // method 1; status 0, or 1 when the event could not be reconstructed
    bool zoneEnlarged = false;  // the algorithms window is to be shown (seSearchZone went red)
    bool lrfExtended = false;
    bool generationStopped = false;  // "Stop" during an extension: the run ends
};

// Maximum likelihood for a simulated event (signals: the effective hits of in.signals, given). The
// coarse search repeats with n = round(seSearchZone / 1000) nodes of 1000 um: code 1 extends the LRF
// (at 4000 bins: "Required response array is longer than the maximum - exiting" and the run is
// abandoned), code 2 enlarges seSearchZone to round(1.25 x zone) without invalidating anything (marked
// red). Then the fine searches (15, 50), else (20, 50), from the coarse position; else the coarse
// position stands. With 2 threads and more the extension and the enlargement are made inside the run
// lock only when the span or zone is still the one seen before the search; at the full span there the
// event is skipped (status 1, the start position) instead of abandoning the run. An extension that
// cannot lengthen the span (a stopped generation, or a span too short for round(1.2 x span) to grow)
// also skips the event.
// With cbContractingGrid the coarse and fine searches are one MlContractingSearch over seSearchZone
// (code 1 handled as above; it has no border code). The loaded-data drivers below take the same
// switch from the prepared event.
MlSimulatedOutcome ReconstructMlSimulated(const RecInputs& rec, const MlSimulatedInput& in);

// ---- loaded events -----------------------------------------------------------------------------

// Data processing and iterations: the coarse search from the stretched CoG in p, growing by nodes
// (round(1.25 n), at least n + 1, so that a zone of 2 nodes grows too) while the maximum is on the
// border; then (20, 50). Returns 0 (p holds the result), 1 (LRF too short: the event is rejected) or
// the code of the fine search (rejected when not 0).
int ReconstructMlLoaded(const MlEvent& ev, int32_t searchZoneUm, bool reconstructEnergy, int32_t iNE,
                        MlPoint& p);

// Single-event analysis: one coarse search and, if it succeeds, one (20, 50) search; the code of the
// last search is the ML status shown.
int MlSingleEventAnalysis(const MlEvent& ev, int32_t searchZoneUm, bool reconstructEnergy, int32_t iNE,
                          MlPoint& p);

// The detailed-log line of a rejected loaded event; empty when the code has none.
std::string MlRejectLogLine(int code, int64_t eventNumber);

// Reduced chi-square of an ML result: sum over active PMs of (E L(b') - s / g)^2 / (sqrt(E) sigma(b'))^2,
// b' = round(d / 100), bin values of the 1D table and its sigma table, divided by max(active - 4, 1).
// Individual LRFs: the PM's own tables and no division by a gain. signal and gain are indexed by PM
// number; gain null means 1.
double MlReducedChiSquare(const ResponseStore& r, const PmArray& pm, const double* signal, const double* gain,
                          double x, double y, double energyFactor);

}  // namespace zarp
