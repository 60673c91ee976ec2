#include "processing/event_distributions.h"

#include <gtest/gtest.h>

namespace zarp {
namespace {

std::vector<TOneEvent> list(std::initializer_list<std::pair<double, double>> energyChi2) {
    std::vector<TOneEvent> v;
    int n = 0;
    for (auto [e, c] : energyChi2) v.emplace_back(++n, 0.0, 0.0, e, c, 0.0);
    return v;
}

// Energies 0.5 .. 2.3: bins of 0.01; the largest value lands in the 181st bin, counted for the Y range
// but not among the 180 plotted.
TEST(OverallDistribution, BinsFromTheSmallestToTheLargestValue) {
    const auto ev =
        list({{0.5, 3.0}, {0.5, 1.0}, {0.514, 2.0}, {1.4, 2.0}, {2.3, 2.0}, {2.3, 2.0}, {2.3, 2.0}});
    const OverallDistribution d = overallDistribution(ev, OverallValue::Energy);
    EXPECT_DOUBLE_EQ(d.min, 0.5);
    EXPECT_DOUBLE_EQ(d.max, 2.3);
    EXPECT_DOUBLE_EQ(d.width, 0.01);
    EXPECT_DOUBLE_EQ(d.centre[0], 0.505);
    EXPECT_DOUBLE_EQ(d.centre[179], 0.5 + 0.005 + 179 * 0.01);
    EXPECT_EQ(d.counts[0], 2);
    EXPECT_EQ(d.counts[1], 1);
    EXPECT_EQ(d.counts[90], 1);
    EXPECT_EQ(d.counts[180], 3);
    EXPECT_EQ(d.largestCount, 3);
    double plotted = 0;
    for (int i = 0; i < kOverallBins; ++i) plotted += d.counts[static_cast<size_t>(i)];
    EXPECT_EQ(plotted, 4);

    const OverallDistribution c = overallDistribution(ev, OverallValue::ChiSquare);
    EXPECT_DOUBLE_EQ(c.min, 1.0);
    EXPECT_DOUBLE_EQ(c.max, 3.0);
    EXPECT_EQ(c.counts[0], 1);
    EXPECT_EQ(c.counts[90], 5);
    EXPECT_EQ(c.counts[180], 1);
    EXPECT_EQ(c.largestCount, 5);
}

// One value everywhere: the maximum is raised by 1; the search starts from 1e10 and 0, so values of 0
// (no LRF) give 0 .. 1.
TEST(OverallDistribution, EqualLimitsAreOneApart) {
    const OverallDistribution d = overallDistribution(list({{0.0, 0.0}, {0.0, 0.0}}), OverallValue::Energy);
    EXPECT_DOUBLE_EQ(d.min, 0.0);
    EXPECT_DOUBLE_EQ(d.max, 1.0);
    EXPECT_EQ(d.counts[0], 2);
    EXPECT_EQ(d.largestCount, 2);
    const OverallDistribution e = overallDistribution(list({{1.25, 0.0}}), OverallValue::Energy);
    EXPECT_DOUBLE_EQ(e.min, 1.25);
    EXPECT_DOUBLE_EQ(e.max, 2.25);
    EXPECT_EQ(e.counts[0], 1);
}

}  // namespace
}  // namespace zarp
