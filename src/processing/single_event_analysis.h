#pragma once
// The analysis of one loaded event: the event reconstructed by CoG, maximum likelihood, least squares
// with the ML energy formula (LS(ml)) and least squares with the total-least-squares energy fit
// (LS(fit)) side by side, each filter's verdict on it, the energy factors and reduced chi-squares, the
// measured against the expected PM signals, and the log-likelihood or chi-square of the event over
// every pixel of the detector view. The event goes through the same steps as in data processing, so
// what is shown here is what a pass would keep for it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "expdata/event_set.h"
#include "processing/event_steps.h"
#include "processing/process_data.h"
#include "view/detector_view_geometry.h"

namespace zarp {

// What a filter says about the event: not active (or its method failed), passed, failed.
enum class FilterVerdict : uint8_t { Off, Pass, Fail };

// The three methods that start from the CoG.
enum SingleMethod : int { kSingleMl = 0, kSingleLsMl = 1, kSingleLsFit = 2 };
inline constexpr int kSingleMethods = 3;
// The status of a method that was not run (no LRF).
inline constexpr int kMethodNotRun = 3;

struct SingleMethodResult {
    int status = kMethodNotRun;  // ML: MlCode; LS: LsStatus
    double x = 0.0, y = 0.0, energyFactor = 0.0;
    bool hasChi2 = false;  // every active PM within the LRF's span at the position
    double chi2 = 0.0;     // reduced
    FilterVerdict spatial = FilterVerdict::Off, energy = FilterVerdict::Off, chiSquare = FilterVerdict::Off;
    bool succeeded() const { return status == 0; }
};

struct SingleEventResult {
    EventRecord event;
    // Photoelectrons of the active PMs by PM number (0 for the others), as the methods read them.
    std::array<double, kMaxPms + 1> signal{};

    FilterVerdict cutOffs = FilterVerdict::Off;
    std::vector<int> failedPms;  // the PMs whose signal is above their cut-off
    FilterVerdict sumWindow = FilterVerdict::Off;
    double sum = 0.0;           // the summed signal the window sees
    bool zeroRejected = false;  // a signal <= 0 with "Ignore that event"
    bool hasCog = false;        // the CoG weights do not sum to 0
    double cogX = 0.0, cogY = 0.0;
    FilterVerdict firstFilter = FilterVerdict::Off;
    // The CoG's energy factor and reduced chi-square on the LRF, as data processing gives them.
    bool cogHasChi2 = false;
    double cogEnergy = 0.0, cogChi2 = 0.0;

    bool lrfReady = false;
    std::array<SingleMethodResult, kSingleMethods> methods{};
};

// The analysis of `ev` with the settings of a processing pass (its method and energy switch of LS are
// not read: all methods are run, LS once with each energy formula). The ML search is one coarse grid
// of round(zone / 1000) nodes from the CoG and, when that finds an inner maximum, the fine grid.
SingleEventResult AnalyzeSingleEvent(const ProcessSetup& setup, const EventRecord& ev);

// ---- measured against expected ---------------------------------------------------------------

// For each active PM within the span: X the expected signal L(round(d / 100)) g(k) at the method's
// position, Y the measured photoelectrons; the lines of slope E (the method's) and, with a loaded
// energy, of slope scale x loaded energy, 401 points from 0 to 1.05 of the largest X.
struct SignalsPlot {
    std::vector<double> expected, measured;
    double xMax = 0.0, yMax = 0.0;  // 1.05 x the largest of each
    std::vector<double> lineX, methodLine, loadedLine;
};
std::optional<SignalsPlot> signalsPlot(const ProcessSetup& setup, const SingleEventResult& r, int method,
                                       std::optional<double> loadedEnergy);

// ---- the map over the detector view ------------------------------------------------------------

enum class SingleMapKind : uint8_t { Probability, ChiSquare };

inline constexpr int kSingleMapLevels = 256;

// One value per pixel of the picture, rows first; NaN where the pixel stays unpainted. The scale runs
// from the smallest painted value to the largest (never below 0).
struct SingleEventMap {
    int width = 0, height = 0;
    SingleMapKind kind = SingleMapKind::Probability;
    int method = kSingleMl;
    std::vector<double> value;
    double min = 1e30, max = 0.0;
    bool painted = false;  // at least one pixel has a value
    double at(int px, int py) const { return value[static_cast<size_t>(py) * width + px]; }
    // The colour level 0..255 of a value.
    int level(double v) const;
};

// The map of the method's energy factor at each pixel (LS(fit): the total-least-squares fit started
// from the method's energy factor; otherwise sum m / sum L(trunc(d / 100))), the log-likelihood
// sum m ln(E L) - E L or ln of the reduced chi-square there. The pixels are split over `threads`
// workers in rows; each pixel depends on nothing else, so the map is the same for any thread count.
// Nothing when the method did not succeed.
std::optional<SingleEventMap> singleEventMap(const ProcessSetup& setup, const SingleEventResult& r,
                                             int method, SingleMapKind kind, const ViewTransform& view,
                                             int threads);

// The colour of a level: blue - cyan - green - yellow - red, as 0xRRGGBB.
uint32_t singleMapColour(int level);

}  // namespace zarp
