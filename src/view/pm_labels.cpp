#include "view/pm_labels.h"

namespace zarp {

std::vector<PmLabel> singlePointPmLabels(const PmArray& pm, const PmCounts& hits, const PmCounts& pe,
                                         const PmLabelSwitches& shown) {
    // Hits and photoelectrons belong to a run; the expectation only to the set-up and the source.
    std::vector<PmLabel> labels;
    for (int k = 1; k <= pm.Count; ++k) {
        if (!pm.Active[k]) continue;
        if (shown.expected) labels.push_back({k, PmLabelKind::Expected, std::to_string(pm.ExpectedPe[k])});
        if (!shown.result) continue;
        if (shown.hits) labels.push_back({k, PmLabelKind::Hits, std::to_string(hits[k])});
        if (shown.simulatedPe) labels.push_back({k, PmLabelKind::SimulatedPe, std::to_string(pe[k])});
    }
    return labels;
}

}  // namespace zarp
