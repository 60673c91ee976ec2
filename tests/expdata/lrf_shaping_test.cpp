#include "expdata/lrf_shaping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace zarp {
namespace {

// A 4001-bin table whose first bins are `head`, the rest 0.
std::vector<double> table(std::initializer_list<double> head) {
    std::vector<double> t(kShapingBins, 0.0);
    size_t i = 0;
    for (double v : head) t[i++] = v;
    return t;
}

void expectHead(const std::vector<double>& t, std::initializer_list<double> want, double tol = 1e-12) {
    size_t i = 0;
    for (double v : want) {
        EXPECT_NEAR(t[i], v, tol) << "bin " << i;
        ++i;
    }
}

struct StatCase {
    std::vector<double> samples;
    int sigmaLimit;
    double mean, sigma;
};

TEST(LrfShapingTest, BinStatisticsFollowTheSampleCountAndTheSigmaLimit) {
    const StatCase cases[] = {
        {{}, 5, 0.0, 0.0},
        {{4.0}, 5, 4.0, 2.0},  // one sample: the mean is the sum, sigma sqrt(mean)
        // Exactly iSigmaLimit samples: still sqrt(mean), however wide they are.
        {{0.0, 10.0, 0.0, 10.0}, 4, 5.0, std::sqrt(5.0)},
        // One more: the spread (Q - n m^2) / (n - 1)^2 ...
        {{0.0, 10.0, 0.0, 10.0, 0.0}, 4, 4.0, std::sqrt(120.0 / 16.0)},
        // ... never below sqrt(mean).
        {{4.0, 4.0, 4.0, 4.0, 4.0}, 4, 4.0, 2.0},
        // A negative mean: 1 - m with few samples, the bare spread with many.
        {{-3.0}, 4, -3.0, 4.0},
        {{-3.0, -3.0, -3.0, -3.0, -3.0, -3.0}, 4, -3.0, 0.0},
    };
    for (const StatCase& c : cases) {
        LrfAccumulator acc;
        for (double v : c.samples) acc.add(7, v);
        std::vector<double> m, sigma;
        binStatistics(acc, c.sigmaLimit, m, sigma);
        EXPECT_DOUBLE_EQ(m[7], c.mean) << c.samples.size() << " samples";
        EXPECT_NEAR(sigma[7], c.sigma, 1e-12) << c.samples.size() << " samples";
        EXPECT_EQ(m[6], 0.0);
    }
}

TEST(LrfShapingTest, FirstAveragingWeighsBinsBySqrtOfTheirCount) {
    // N = 1: distance weights 0.75, 1, 0.75 times sqrt(n).
    const std::vector<double> n = table({4, 1, 0, 9});
    std::vector<double> m = table({2, 5, 0, 1});
    std::vector<double> sigma = table({1, 1, 3, 1});
    firstAdjacentAveraging(n, 1, m, sigma);
    expectHead(m,
               {(2 * 2 + 0.75 * 5) / 2.75, (1.5 * 2 + 5) / 2.5, (0.75 * 5 + 2.25 * 1) / 3.0, 1.0, 1.0, 0.0});
    // The empty bin 2 carries no weight: its sigma of 3 is seen nowhere.
    expectHead(sigma, {1.0, 1.0, 1.0, 1.0, 1.0, 0.0});
}

TEST(LrfShapingTest, SecondAveragingUsesDistanceWeightsOnly) {
    std::vector<double> m = table({4, 0, 8});
    std::vector<double> sigma = table({1, 1, 1});
    secondAdjacentAveraging(1, m, sigma);
    expectHead(m, {4.0 / 1.75, (0.75 * 4 + 0.75 * 8) / 2.5, 8.0 / 2.5, 0.75 * 8 / 2.5});
    EXPECT_NEAR(sigma[kShapingLastBin], 0.0, 0.0);

    std::vector<double> same = table({4, 0, 8}), s2 = table({1, 1, 1});
    secondAdjacentAveraging(0, same, s2);
    expectHead(same, {4, 0, 8});
}

TEST(LrfShapingTest, LimitsAreFixedOrAFractionOfTheLargestCount) {
    ShapingSettings s;
    s.last = 10;
    s.weightFromMax = 10.0;
    s.weightMinimum = 2;
    const std::vector<double> n13 = table({3, 13, 4});
    EXPECT_EQ(shapingLimit(n13, s, true), 2);  // 1.3 rounds to 1, raised to the minimum 2
    s.weightMinimum = 1;
    EXPECT_EQ(shapingLimit(table({0, 25}), s, true), 2);  // 2.5: half to even
    EXPECT_EQ(shapingLimit(table({0, 35}), s, false), 4);
    // Counts beyond the last usable bin do not count.
    s.last = 1;
    EXPECT_EQ(shapingLimit(table({0, 10, 900}), s, true), 1);
    s.fixedLimits = true;
    s.replacementLeft = 7;
    s.replacementRight = 3;
    EXPECT_EQ(shapingLimit(n13, s, true), 7);
    EXPECT_EQ(shapingLimit(n13, s, false), 3);
}

TEST(LrfShapingTest, HeadAndTailBinsNeedTheLimitAndAPositiveMean) {
    const std::vector<double> n = table({5, 1, 3, 3, 2});
    const std::vector<double> m = table({0, 2, -1, 4, 1});
    EXPECT_EQ(findHeadBin(n, m, 3), 3);
    EXPECT_EQ(findTailBin(n, m, 3, 4), 3);
    EXPECT_EQ(findTailBin(n, m, 2, 4), 4);
    EXPECT_EQ(findHeadBin(n, m, 6), std::nullopt);
    EXPECT_EQ(findTailBin(n, m, 6, 4), std::nullopt);
    // The tail search does not look at bin 0.
    EXPECT_EQ(findTailBin(table({9}), table({1}), 1, 4), std::nullopt);
}

TEST(LrfShapingTest, HeadAndTailTakeTheScaledShapingLrf) {
    const std::vector<double> shaping = table({10, 8, 6, 4});
    std::vector<double> m = table({0, 0, 3, 1});
    replaceHead(m, shaping, 2);
    expectHead(m, {5, 4, 3, 1});
    replaceTail(m, shaping, 1, 3);
    expectHead(m, {5, 4, 3, 2});
    std::vector<double> kept = table({0, 0, 3, 1});
    replaceHead(kept, shaping, 0);
    replaceTail(kept, shaping, 3, 3);
    expectHead(kept, {0, 0, 3, 1});
}

TEST(LrfShapingTest, GapsOfTheMeanAreInterpolated) {
    std::vector<double> single = table({10, 0, 6, 5});
    fillMeanGaps(single, 3);
    expectHead(single, {10, 8, 6, 5});
    std::vector<double> wide = table({9, 0, 0, 3, 1});
    fillMeanGaps(wide, 4);
    expectHead(wide, {9, 7, 5, 3, 1});
    // A gap that runs to the end takes the bin after the last one as its right end.
    std::vector<double> open = table({4, 0, 0, 0});
    fillMeanGaps(open, 2);
    expectHead(open, {4, 8.0 / 3, 4.0 / 3, 0});
}

TEST(LrfShapingTest, SigmaSmoothingRunsOverEveryInnerBin) {
    std::vector<double> sigma = table({1, 5, 3, 0, 9, 7});
    smoothSigma(sigma, 5);
    expectHead(sigma, {1, 2, 13.0 / 3, 20.0 / 3, 41.0 / 6, 7});
}

TEST(LrfShapingTest, NonIncreasingPoolsAdjacentViolators) {
    // The bin before the rise lies above the pool's average: only the two bins are pooled.
    std::vector<double> two = table({10, 9, 8, 7, 4, 6, 3});
    nonIncreasing(two, 6);
    expectHead(two, {10, 9, 8, 7, 5, 5, 3});
    // It lies below: the pool grows to three bins.
    std::vector<double> three = table({10, 9, 8, 4.5, 4, 6, 3});
    nonIncreasing(three, 6);
    expectHead(three, {10, 9, 8, 14.5 / 3, 14.5 / 3, 14.5 / 3, 3});
    // A rise at bin 1 against bin 0; the bin after the last one is never looked at.
    std::vector<double> front = table({1, 3, 2, 0, 50});
    nonIncreasing(front, 3);
    expectHead(front, {2, 2, 2, 0, 50});
}

TEST(LrfShapingTest, FinalLimitsClampTheLrfAndItsSigma) {
    std::vector<double> lrf = table({-1, 4, 9, 16}), sigma = table({7, 1, 5, 0.5});
    finalLimits(lrf, sigma, 1, 2, 3, true);
    expectHead(lrf, {0, 4, 9, 16});
    expectHead(sigma, {1, 2, 5, 5});
    std::vector<double> lrf2 = table({-1, 4, 9, 16}), sigma2 = table({7, 1, 5, 0.5});
    finalLimits(lrf2, sigma2, 1, 2, 3, false);
    expectHead(sigma2, {0, 2, 3, 4});
}

TEST(LrfShapingTest, AWellPopulatedLinearProfileComesBackUnchanged) {
    ShapingSettings s;
    s.last = 2000;
    LrfAccumulator acc;
    std::vector<double> shaping(kShapingBins, 0.0);
    for (int b = 0; b <= 2000; ++b) {
        const double v = 1000.0 - 0.4 * b;
        shaping[static_cast<size_t>(b)] = v;
        for (int k = 0; k < 20; ++k) acc.add(b, v + (k % 2 ? 3.0 : -3.0));
    }
    ShapingStages stages;
    const ShapedLrf r = ShapeLrf(acc, shaping, s, &stages);
    ASSERT_FALSE(r.noData);
    EXPECT_EQ(r.head, 0);
    EXPECT_EQ(stages.afterStatistics.size(), 2001u);
    // Symmetric windows keep a straight line away from both ends of the populated range.
    for (int b = 40; b <= 1960; b += 17)
        EXPECT_NEAR(r.lrf[static_cast<size_t>(b)], 1000.0 - 0.4 * b, 1e-9) << b;
    for (int b = 1; b <= 2000; ++b) EXPECT_LE(stages.afterNonIncreasing[b], stages.afterNonIncreasing[b - 1]);

    EXPECT_TRUE(ShapeLrf(LrfAccumulator{}, shaping, s, nullptr).noData);
}

}  // namespace
}  // namespace zarp
