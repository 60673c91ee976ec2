#pragma once
// The numbers written under the PM centres on the single-point page: the expected photoelectrons of
// the set-up, and the effective hits and simulated photoelectrons of the last run.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/pm_array.h"

namespace zarp {

enum class PmLabelKind {
    Expected,     // "Show expected photo-electrons": from the set-up, shown whenever checked
    Hits,         // "Show effective PMT hits"
    SimulatedPe,  // "Show simulated photo-electrons": the counts, averaged after a repeated run
};

struct PmLabel {
    int pm = 0;
    PmLabelKind kind = PmLabelKind::Expected;
    std::string text;
};

// Which labels the page shows: the boxes checked, and whether a run's result is on show.
struct PmLabelSwitches {
    bool expected = false;     // cbCompareAnalytic
    bool hits = false;         // cbShowPMThits
    bool simulatedPe = false;  // cbActualHits
    bool result = false;       // a single or repeated run's result is shown
};

// The last run's counts of each PM, by PM number (slot 0 unused): effective hits and photoelectrons.
using PmCounts = std::array<int32_t, kMaxPms + 1>;

// The labels of every active PM, PM by PM, each PM's in the order they are stacked.
std::vector<PmLabel> singlePointPmLabels(const PmArray& pm, const PmCounts& hits, const PmCounts& pe,
                                         const PmLabelSwitches& shown);

}  // namespace zarp
