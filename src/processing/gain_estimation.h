#pragma once
// Relative PM gains from a flood-field data set: from the individual cut-offs (or the mean of the
// largest signals) of every PM; from the symmetry of the array around "central" PMs that see events
// in front of their centres; from the symmetry of sets of four PMs whose centres form a square or a
// rhombus. The two symmetry methods write linear relations between gains and solve them in the
// least-squares sense by singular value decomposition.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/text_value.h"
#include "expdata/event_set.h"
#include "expdata/expdata_settings.h"
#include "expdata/filter_settings.h"
#include "geometry/pm_array.h"
#include "reconstruction/event_list.h"
#include "view/gain_marks.h"

namespace zarp {

// Settings of the window "Estimate gains using flood field illumination data".
struct GainSettings {
    bool cbUseAllCutOffs = false;       // cut-offs of all PMs
    bool cbUseStatisticsOfAll = false;  // ... replaced by the mean of the largest signals
    TextValue eFractionForAll{"1", 1.0};
    bool cbUsePartCutOffs = false;  // cut-offs and symmetry around central PMs
    bool cbSelectIllumPMTs = false;
    TextValue eFractionForPartial{"1", 1.0};
    bool cbDOntLinkCentral = false;
    bool cbSecondReplaceCutOffByStat = false;
    bool cbUseQuartets = false;  // symmetry in sets of four PMs
    int32_t iBins = 100;
    TextValue eFractionZone{"2", 2.0};
    bool cbOnlyUserDefinedQuartets = false;
    bool cbDefineSets = false;
    // "Reconstructed energy" is the processing state's cbUseEnergyEstimation (processed events only).
    bool cbUseProvidedEnergyForGain = false;  // "Energy from input file"
    bool cbLimitEnergy = false;
    bool cbShowOnGraph = true;
};

// Everything an estimation reads. The references must outlive the call.
struct GainInputs {
    const EventSet& set;
    const PmArray& pm;
    const ExpDataSettings& exp;
    const FilterSettings& filters;  // eMinEnergy, emaxEnergy of the energy filter
    const GainSettings& g;
    const GainMarks& marks;
    const std::vector<TOneEvent>& processed;  // the processed event list (numbers and energies)
    bool processedAvailable = false;          // data processing has run
    bool energyColumn = false;                // the event lines carry an energy
    double step = kUnknownStep;               // array step (nearest-neighbour distance), um
    int symmetry = 0;                         // 1 square, 2 hexagonal
    bool reconstructedEnergy = false;         // "Reconstructed energy": energies of the processed events
};

enum class GainOutcome {
    Done,
    NoScenario,   // nothing checked: only the message
    NeedCutOffs,  // cut-offs must be enabled: the cut-off page is brought forward
    Stopped,      // a message stopped the estimation; nothing changed
};

struct GainResult {
    GainOutcome outcome = GainOutcome::Stopped;
    std::array<double, kMaxPms + 1> gains{};  // by PM number, valid when Done
    std::string log;                          // lines for the log window
    std::vector<GainDot> dots;                // events to draw when "Visualize events" is on
};

// The mean of the largest values: sorted in decreasing order, the first round((n - 1) p) + 1 of n
// (p = percent / 100), never more than n; `averaged` gets the count. 0 for no values.
double topFractionMean(std::vector<double> values, double percent, int& averaged);

// Runs the checked scenario. Messages go to the host; the gains are in the result only.
GainResult EstimateGains(const GainInputs& in, Host& host);

// The sets of four PMs generated from the array: square sets on a square array, rhombus sets in the
// three lattice orientations on a hexagonal one. Empty for an array of neither type.
std::vector<std::array<int, 4>> generatedSets(const PmArray& pm, double step, int symmetry,
                                              double tolerancePercent);

// The PMs of `set` as the set list shows them: the four numbers separated by blanks.
std::string setText(const std::array<int, 4>& set);

}  // namespace zarp
