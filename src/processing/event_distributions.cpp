/*
 * Goes over the list twice, first for the limits and then for the counts, because the bin width
 * must be fixed before a value can be binned.
 */
#include "processing/event_distributions.h"

#include <algorithm>

#include "core/numeric.h"

namespace zarp {

OverallDistribution overallDistribution(const std::vector<TOneEvent>& events, OverallValue value) {
    const auto of = [value](const TOneEvent& e) { return value == OverallValue::Energy ? e.Energy : e.Chi2; };
    OverallDistribution d;
    d.min = 1e10;
    d.max = 0.0;
    for (const TOneEvent& e : events) {
        d.min = std::min(d.min, of(e));
        d.max = std::max(d.max, of(e));
    }
    // A list of equal values would otherwise give a zero width and an undefined index.
    if (d.max == d.min) d.max += 1.0;
    d.width = (d.max - d.min) / kOverallBins;
    for (const TOneEvent& e : events) {
        // With limits 2 and 20 the width is 0.1, so 2.05 goes to bin 0.
        const int64_t i = truncToInt((of(e) - d.min) / d.width);
        // Only the largest value reaches the last bin; rounding cannot take an index out of 0..180.
        d.counts[static_cast<size_t>(std::clamp<int64_t>(i, 0, kOverallBins))] += 1.0;
    }
    for (int i = 0; i < kOverallBins; ++i)
        d.centre[static_cast<size_t>(i)] = d.min + d.width / 2 + i * d.width;
    d.largestCount = *std::max_element(d.counts.begin(), d.counts.end());
    return d;
}

}  // namespace zarp
