#pragma once
// Least squares position of an event: each PM proposes the radial step that would cancel its own
// residual (residual over the LRF slope), the steps are capped and averaged with chi-square weights,
// and the energy factor is re-estimated after every move - by the maximum likelihood formula (LS(ml))
// or by a weighted total-least-squares line through measured against expected signals (LS(fit)).
// The best iteration wins. Works on the 1D LRF with its sigma and slope tables. Also the drivers for
// simulated and loaded events and the LS settings.

#include <cstdint>
#include <string>

#include "reconstruction/cog.h"
#include "reconstruction/lrf_store.h"
#include "reconstruction/rec_inputs.h"

namespace zarp {

enum LsStatus : int { kLsOk = 0, kLsLrfTooShort = 1, kLsBadEnergy = 2 };

// One event prepared for the fit: the active PMs side by side, measured values M = s / g and the
// tables each PM reads (LRF, sigma, slope).
struct LsEvent {
    int count = 0;
    int pm[kMaxPms] = {};
    double X[kMaxPms] = {}, Y[kMaxPms] = {};
    double M[kMaxPms] = {};
    const double* L[kMaxPms] = {};
    const double* S[kMaxPms] = {};
    const double* D[kMaxPms] = {};
    int maxIndex = 0;
    double sumM = 0.0;
};

// signal is indexed by PM number. g(k): the known area factor and gain of the reconstruction (zero
// factors 1e-10), or `gain` (by PM number) when given. With individual LRFs in experimental-data mode
// the PM's own tables are read and g = 1, since those LRFs already hold the gains.
LsEvent PrepareLsEvent(const LookupSource& src, const ChainSwitches& sw, bool simulationMode,
                       const double* signal, const double* gain = nullptr);

struct LsOptions {
    int maxIterations = 1000;  // iMaxNumberIterationsMLS
    int exitAfter = 15;        // iMLSexitCriterium
    double stepCap = 10000.0;  // iPartialStepCap, um
    bool reconstructEnergy = false;
    bool fitEnergy = false;  // cbMinimizeEnergy: LS(fit), else LS(ml)
    bool experimentalMode = false;
    double sigmaBackground = 0.0;  // iSigmaBackground
    int32_t iNE = 250000;
    Host* host = nullptr;  // "Negative discriminant!" ends the program
};

// The fit's options from the algorithm settings (cbMinimizeEnergy: cbxEnergyLS = 1).
LsOptions LsOptionsFrom(const AlgSettings& a, bool reconstructEnergy, bool simulationMode, int32_t iNE,
                        Host* host);

struct LsFit {
    int status = kLsOk;
    double x = 0.0, y = 0.0;  // best position (status 0)
    double energyFactor = 1.0;
    int64_t energy = 0;
    int iterations = 0;       // the best iteration's number minus 1
    double chiSquare = 1e40;  // chi-square of the best iteration's start
};

// Runs the fit from (x, y), which moves with the iterations; on status 1 it holds the position where
// the fit stopped, from which a repeat after an LRF extension continues. The result is the best
// iteration's start position, its energy factor and energy.
LsFit LeastSquaresFit(const LsEvent& ev, const LsOptions& o, double& x, double& y);

// The points of the energy fit: x = L(b), y = M with relative uncertainties u (of L) and v (of M).
// Adds the origin point (u = v = 100), weighs with G = u v / (u + v E0^2), solves A a^2 + B a - C = 0
// and returns the root a1 = (-B - sqrt(D)) / 2A when it is positive and its weighted residual sum is
// not larger than that of a2 = (sqrt(D) - B) / 2A, else a2. A negative discriminant ends the program
// with "Negative discriminant!".
double TotalLeastSquaresSlope(Host& host, int count, const double* x, const double* y, const double* u,
                              const double* v, double E0);

// The LS(fit) energy factor at (x, y), the fit started from E0 (bins rounded, the span's last bin at
// most), as the fit re-estimates it after a move.
double LsFitEnergyAt(const LsEvent& ev, const LsOptions& o, double x, double y, double E0);

// ---- drivers -----------------------------------------------------------------------------------

struct LsSimulatedOutcome {
    RecResult result;  // method 3; status 0, else the CoG position with status 1 or 2
    bool lrfExtended = false;
    bool generationStopped = false;
};
// Least squares for a simulated event (signals: the effective hits), from the CoG. Status 1 extends the
// LRF and repeats from where the fit stopped; with a span above 3999 bins, or on status 2, the CoG
// position is restored. An extension that cannot lengthen the span (stopped, or too short a span for
// round(1.2 x span) to grow) also restores the CoG. chiSquare: the best chi-square divided by
// max(active PMs - 4, 1).
LsSimulatedOutcome ReconstructLsSimulated(const RecInputs& rec, double cogX, double cogY,
                                          const PmSignals& sg);

// One fit of a loaded event from its (stretched) CoG; status 1 or 2 rejects the event.
LsFit ReconstructLsLoaded(const LsEvent& ev, const LsOptions& o, double cogX, double cogY);
// The detailed-log line of a rejected loaded event.
std::string LsRejectLogLine(int status, int64_t eventNumber);

}  // namespace zarp
