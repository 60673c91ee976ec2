#pragma once
// The steps one loaded event goes through in data processing, shared by the pass over the whole set
// and by the analysis of a single event: what every event reads besides its own signals, the
// conditioning with the stretched CoG, the ML and LS searches from it, and the energy factor and
// reduced chi-square of a position on the LRF tables.

#include <array>
#include <cstdint>

#include "expdata/conditioning.h"
#include "expdata/event_set.h"
#include "processing/process_data.h"
#include "reconstruction/least_squares.h"
#include "reconstruction/lrf_store.h"
#include "reconstruction/ml_search.h"

namespace zarp {

// What every event of a pass reads besides its own signals; built once, read by all workers.
struct ProcessPrepared {
    const ProcessSetup& s;
    LrfLookup lookup;                       // ML: the LRF tables, the gains of a common LRF
    double gain[kMaxPms + 1] = {};          // g(i)
    const double* table[kMaxPms + 1] = {};  // LRF of PM i for the energy and chi-square
    const double* sigma[kMaxPms + 1] = {};  // its sigma table
    bool own[kMaxPms + 1] = {};             // PM i reads its individual tables
    int active[kMaxPms] = {};               // active PMs in PM order
    int activeCount = 0;
    double dof = 1.0;  // active PMs - 4, at least 1

    explicit ProcessPrepared(const ProcessSetup& setup);
};

// An event conditioned with the setup's conditioning: its verdict, the stretched CoG (when there is
// weight) and the photoelectrons of the active PMs by PM number (slot 0 unused).
struct CogStep {
    ConditionedEvent c;
    double x = 0.0, y = 0.0;
    double signal[kMaxPms + 1] = {};
};
CogStep conditionedCog(const ProcessSetup& s, const ConditioningSetup& conditioning, const EventRecord& ev);

// The ML event of the photoelectrons (the gains of a common LRF are in the lookup).
inline MlEvent mlEventOf(const ProcessPrepared& p, const double* signal) {
    return PrepareMlEvent(p.lookup, p.s.pm, signal);
}
// The LS event of the photoelectrons, the measured values over the gains g(i).
LsEvent lsEventOf(const ProcessPrepared& p, const double* signal);

// The energy factor and reduced chi-square of a position: bins round(d / 100) of every active PM, none
// beyond the span (ok false then). `E` is the method's energy factor; with the CoG it is
// sum (s / g) / sum L at the position (ok false when not positive). Without a ready LRF both are 0.
struct EnergyChiSquare {
    bool ok = false;
    double energy = 0.0, chi2 = 0.0;
};
EnergyChiSquare energyAndChiSquare(const ProcessPrepared& p, const double* signal, double x, double y,
                                   int method, double E);

}  // namespace zarp
