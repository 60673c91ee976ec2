#pragma once
// The overall distributions of the processed events: the histogram of the reconstructed energy or
// of the reduced chi-square over the whole event list, as the graph window plots it.

#include <array>
#include <vector>

#include "reconstruction/event_list.h"

namespace zarp {

inline constexpr int kOverallBins = 180;

enum class OverallValue { Energy, ChiSquare };

// Bins of width (max - min) / 180 from the smallest value; the largest value falls into a 181st bin
// that is counted (for the Y range) but not plotted.
struct OverallDistribution {
    double min = 0.0, max = 0.0, width = 0.0;
    std::array<double, kOverallBins> centre{};  // min + w/2 + i w
    std::array<double, kOverallBins + 1> counts{};
    double largestCount = 0.0;  // over all 181 bins
};

// The limits are searched from a minimum of 1e10 and a maximum of 0; equal limits raise the maximum
// by 1. `events` must not be empty.
OverallDistribution overallDistribution(const std::vector<TOneEvent>& events, OverallValue value);

}  // namespace zarp
