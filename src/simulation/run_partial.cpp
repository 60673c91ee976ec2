/*
 * Accumulates the events of one part of a run and joins parts into the result of the whole. Each
 * part grows through addRunEvent, parts are merged strictly in order, and the statistics are read
 * from the outcome. Both ways of growing use addPosition, so the position sums see the same
 * additions in the same order.
 */
#include "simulation/run_partial.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "simulation/simulation_settings.h"

namespace zarp {

namespace {

void addPosition(RunPartial& p, double x, double y) {
    p.sumX += x;
    p.sumY += y;
    p.sumXX += x * x;
    p.sumYY += y * y;
}

}  // namespace

void addRunEvent(RunPartial& p, double x, double y, double energy, const PmSignals& sg, int pmCount) {
    p.x.push_back(x);
    p.y.push_back(y);
    p.energy.push_back(energy);
    addPosition(p, x, y);
    // The second bound keeps a larger pmCount from running past the arrays.
    for (int k = 1; k <= pmCount && k <= kMaxPms; ++k) {
        p.sumHits[k] += sg.Hits[k];
        p.sumPe[k] += sg.Pe[k];
    }
    ++p.count;
}

void mergeRunPartial(RunPartial& into, const RunPartial& next) {
    // The copy also brings over the first event, the start state and the likelihood flag, so an
    // empty target needs no preparation.
    if (into.count == 0 && into.x.empty()) {
        into = next;
        return;
    }
    if (next.count == 0) return;
    // With first 0 and count 500 the next part must have first 500; the message adds one, naming
    // event 501, because users count from 1.
    if (next.first != into.first + into.count)
        throw std::invalid_argument("run parts out of order: part from event " +
                                    std::to_string(next.first + 1) + " does not follow event " +
                                    std::to_string(into.first + into.count));
    if (!(next.start == into.end))
        throw std::invalid_argument(
            "run part from event " + std::to_string(next.first + 1) +
            " was simulated from another LRF span or search zone than its predecessor ended in");
    into.x.insert(into.x.end(), next.x.begin(), next.x.end());
    into.y.insert(into.y.end(), next.y.begin(), next.y.end());
    into.energy.insert(into.energy.end(), next.energy.begin(), next.energy.end());
    // Floating sums are not associative: adding next's sums would not give the whole run's sums.
    for (size_t i = 0; i < next.x.size(); ++i) addPosition(into, next.x[i], next.y[i]);
    // These are integer sums, so adding totals is exact and needs no event-by-event repeat.
    for (int k = 0; k <= kMaxPms; ++k) {
        into.sumHits[k] += next.sumHits[k];
        into.sumPe[k] += next.sumPe[k];
    }
    into.count += next.count;
    into.end = next.end;
}

MeanSigma runPartialStatistics(const RunPartial& p) {
    const int64_t n = p.count;
    if (n < 1) return {};
    if (n <= kMaxEventsPerLocation) return meanAndSigma(p.x.data(), p.y.data(), static_cast<int>(n));
    MeanSigma m;
    m.meanX = p.sumX / n;
    m.meanY = p.sumY / n;
    // Rounding can push the difference of two large, nearly equal numbers slightly below zero, and
    // its root would be NaN; the floor turns that into a spread of 0.
    m.sigmaX = std::sqrt(std::max(0.0, (p.sumXX - n * m.meanX * m.meanX) / (n - 1)));
    m.sigmaY = std::sqrt(std::max(0.0, (p.sumYY - n * m.meanY * m.meanY) / (n - 1)));
    return m;
}

}  // namespace zarp
