#include "simulation/area_evaluation.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "core/numeric.h"
#include "geometry/active_pms.h"

namespace zarp {

namespace {

// The main PM of a node and its centre: the PM nearest to the node in "Active rings" mode.
struct NodeMain {
    int pm = 1;
    double x = 0.0, y = 0.0;
};
NodeMain mainOf(const PmArray& pm, const DetectorSettings& det, double x, double y) {
    NodeMain m;
    if (!det.RingsMode()) return m;
    m.pm = nearestPm(pm, x, y);
    m.x = m.pm ? pm.X[m.pm] : 0.0;
    m.y = m.pm ? pm.Y[m.pm] : 0.0;
    return m;
}

double signalAt(const EvaluationInputs& in, int k, double x, double y) {
    const LrfLookup& t = in.lookup;
    if (!in.by2D) return ExpectedSignal(t, k, x, y, 1.0, LookupKind::Interpolated1D);
    // By angle; a PM centre straight above or below the node counts as at 90 degrees.
    double dx = t.X[k] - x;
    const double dy = t.Y[k] - y;
    if (std::fabs(dx) < 0.4) dx = 0.0;
    int row, column;
    angleCell(binDistance(dx, dy), foldedAngleDeg(dx, dy, t.sector), kPi5Decimals, row, column);
    return t.table2D[static_cast<size_t>(row) * kResponsePoints + column] * t.factor[k];
}

// The node's reconstructed position and main PM; returns the largest LRF bin it read.
int evaluateNode(const EvaluationInputs& in, AreaMaps& m, int node) {
    const ScanGrid& g = m.grid;
    const int a = node % g.nx(), b = node / g.nx();
    const double x = g.nodeX(a), y = g.nodeY(b);
    const NodeMain main = mainOf(in.pm, in.det, x, y);
    // The CoG origin: the main PM in "Active rings" mode, (0, 0) with all PMs.
    const double x0 = main.x, y0 = main.y;
    double S = 0.0, wx = 0.0, wy = 0.0;
    int bins = 0;
    for (int k = 1; k <= in.pm.Count; ++k) {
        if (!activeAtMain(in.pm, in.det, k, main.x, main.y)) continue;
        const double dx = in.pm.X[k] - x, dy = in.pm.Y[k] - y;
        bins = std::max(bins, binIndex(std::sqrt(dx * dx + dy * dy) / 100.0));
        const double v = signalAt(in, k, x, y);
        S += v;
        wx += v * (in.pm.X[k] - x0);
        wy += v * (in.pm.Y[k] - y0);
    }
    if (S == 0.0) S = 1.0;
    m.recX[node] = static_cast<int32_t>(roundToInt(x0 + in.sx * wx / S));
    m.recY[node] = static_cast<int32_t>(roundToInt(y0 + in.sy * wy / S));
    m.mainPm[node] = in.det.RingsMode() ? main.pm : 1;
    return bins;
}

// Nodes 0 .. n - 1 in `threads` contiguous blocks, block t on thread t (the first on the caller's).
template <class Work>
void inBlocks(int n, int threads, Work work) {
    auto bounds = [&](int t) { return static_cast<int>(static_cast<int64_t>(n) * t / threads); };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads));
    for (int t = 1; t < threads; ++t) pool.emplace_back([&, t] { work(t, bounds(t), bounds(t + 1)); });
    work(0, bounds(0), bounds(1));
    for (auto& th : pool) th.join();
}

}  // namespace

int evaluateNodes(const EvaluationInputs& in, AreaMaps& m) {
    const int n = m.grid.nodes();
    std::vector<int> most(static_cast<size_t>(std::clamp(in.threads, 1, std::max(1, n))), 0);
    inBlocks(n, static_cast<int>(most.size()), [&](int t, int first, int last) {
        int bins = 0;
        for (int i = first; i < last; ++i) bins = std::max(bins, evaluateNode(in, m, i));
        most[t] = bins;
    });
    return *std::max_element(most.begin(), most.end());
}

}  // namespace zarp
