#pragma once
// The shaping of a light response function measured from flood data: the PM samples of one cycle,
// collected per 100 um distance bin, become a mean and a sigma per bin, are smoothed, have their
// poorly populated head and tail replaced by the scaled shaping LRF, their gaps filled, are forced
// to fall with distance and are smoothed again. Every step is a pure function on plain tables of
// 4001 bins (bin b = distance b x 100 um); `last` is the last usable bin (ResponseMaxIndex).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarp {

inline constexpr int kShapingBins = 4001;
inline constexpr int kShapingLastBin = kShapingBins - 1;

// The samples of one LRF in one cycle: count, sum and square sum per bin (all 4001 bins).
struct LrfAccumulator {
    std::vector<double> n = std::vector<double>(kShapingBins, 0.0);
    std::vector<double> S = std::vector<double>(kShapingBins, 0.0);
    std::vector<double> Q = std::vector<double>(kShapingBins, 0.0);

    void clear();
    void add(int bin, double v) {
        n[static_cast<size_t>(bin)] += 1.0;
        S[static_cast<size_t>(bin)] += v;
        Q[static_cast<size_t>(bin)] += v * v;
    }
};

// The settings of the shaping, read once per command.
struct ShapingSettings {
    int last = 0;                  // ResponseMaxIndex
    int sigmaLimit = 5;            // iSigmaLimit: up to this many samples sigma = sqrt(mean)
    int adjPoints = 15;            // iAdjPoints: half-range of the 1st averaging
    int adjPoints2 = 15;           // iAdjPoints2: half-range of the 2nd averaging
    bool fixedLimits = false;      // cbIgnoreDirectInput: head and tail limits given directly
    double weightFromMax = 10.0;   // eWeightFrommax, % of the largest bin count (dynamic)
    int weightMinimum = 2;         // iWeightMinimum (dynamic)
    int replacementLeft = 10;      // iWeightReplacementLeft (fixed)
    int replacementRight = 10;     // iWeightReplacementRight (fixed)
    bool calculateSigmas = false;  // cbCalculateSigmas: keep the sigmas of the data
};

// Mean and sigma of every bin 0..4000 from the samples.
void binStatistics(const LrfAccumulator& acc, int sigmaLimit, std::vector<double>& m,
                   std::vector<double>& sigma);

// The 1st adjacent averaging: weights sqrt(n) (1 - (j / (N + 1))^2) over bins within +-N, all 4001 bins.
void firstAdjacentAveraging(const std::vector<double>& n, int N, std::vector<double>& m,
                            std::vector<double>& sigma);

// The count a bin needs to be kept from the data, head or tail: the fixed value, or the largest count
// over bins 0..last times weightFromMax / 100, rounded, but not below weightMinimum.
int shapingLimit(const std::vector<double>& n, const ShapingSettings& s, bool head);

// The first bin from 0 (before bin 4000) with at least `limit` samples and a positive mean.
std::optional<int> findHeadBin(const std::vector<double>& n, const std::vector<double>& m, int limit);
// The first bin from `last` down to 1 with at least `limit` samples and a positive mean.
std::optional<int> findTailBin(const std::vector<double>& n, const std::vector<double>& m, int limit,
                               int last);

// Bins 0..h take the shaping LRF scaled to m(h) (when h > 0); bins e..last the shaping LRF scaled to
// m(e) (when e is not `last`). A shaping value of 0 at h or e gives no scale: the bins stay.
void replaceHead(std::vector<double>& m, const std::vector<double>& shaping, int h);
void replaceTail(std::vector<double>& m, const std::vector<double>& shaping, int e, int last);

// Empty mean bins between 1 and last - 1 are interpolated linearly between their filled neighbours.
void fillMeanGaps(std::vector<double>& m, int last);
// Every sigma bin from 1 to last - 1 is interpolated between its left neighbour and the next non-zero
// bin to its right (with a non-zero right neighbour: the mean of both neighbours).
void smoothSigma(std::vector<double>& sigma, int last);

// The LRF may not grow with distance: pool adjacent violators over bins 0..last.
void nonIncreasing(std::vector<double>& m, int last);

// The 2nd adjacent averaging: weights 1 - (j / (N + 1))^2 over bins within +-N, all 4001 bins.
void secondAdjacentAveraging(int N, std::vector<double>& m, std::vector<double>& sigma);

// Sigma before h takes sigma(h), after e sigma(e); then over 0..last a negative LRF value becomes 0,
// a sigma below sqrt(LRF) is raised to it, and without calculateSigmas every sigma is sqrt(LRF).
void finalLimits(std::vector<double>& lrf, std::vector<double>& sigma, int h, int e, int last,
                 bool calculateSigmas);

// The means at the stages the diagnostic tables show (bins 0..last).
struct ShapingStages {
    std::vector<double> afterStatistics, afterFirstAveraging, afterReplacement, afterNonIncreasing;
};

struct ShapedLrf {
    std::vector<double> lrf, sigma;  // 4001 bins, before the final limits
    int head = 0, tail = 0;
    bool noData = false;  // no bin above the limit at the head or the tail
};

// Every step from the statistics to the 2nd averaging, in order. The final limits are left to the
// caller, which stores the LRF in its table format first. `stages` may be null.
ShapedLrf ShapeLrf(const LrfAccumulator& acc, const std::vector<double>& shaping, const ShapingSettings& s,
                   ShapingStages* stages);

}  // namespace zarp
