// The contracting grid search of the maximum likelihood (Hesterman et al., IEEE TNS 57 (2010) 1077):
// instead of every node of a 1000 um grid over the zone and then every node of a 50 um grid, a small
// grid is laid over the zone, re-centred on its best node and shrunk by a fixed factor, until its step
// is finer than the fine grid's. The likelihood is unimodal near the maximum, so each grid contains the
// maximum within the cell of its best node, and the next grid (1.36 of the old steps across) covers that
// cell with room to spare. With 16 nodes per grid this costs 112 nodes instead of 1250.

#include <cmath>

#include "reconstruction/ml_search.h"
#include "reconstruction/ml_search_kernels.h"

namespace zarp {

namespace {

constexpr int kNodes = kMlContractingSide * kMlContractingSide;

double firstStep(double zoneUm) {
    // Outer nodes at +-zone: offsets (i - 1.5) step for i = 0..3.
    return zoneUm / (0.5 * (kMlContractingSide - 1));
}

}  // namespace

int MlContractingLevels(double zoneUm) {
    double step = firstStep(zoneUm);
    if (!(step > 0.0)) return 1;
    int levels = 1;
    while (!(step < kMlFineStepUm)) {
        step /= kMlContraction;
        ++levels;
    }
    return levels;
}

int MlContractingSearch(const MlEvent& ev, double zoneUm, bool reconstructEnergy, int32_t iNE, MlPoint& p,
                        int* evaluations) {
    const NodePms node = PrepareNodePms(ev.lookup, ev.pm, ev.count);
    const int count = ev.count;
    // Distances at or beyond 100 (maxIndex - 1) um are too far, as in the full grid.
    const double dLimit = (ev.lookup.maxIndex - 1) * kResponseBinUm;
    const double d2Limit = ev.lookup.maxIndex >= 1 ? dLimit * dLimit : -1.0;
    double A[kNodes][kMaxPms];
    double E[kNodes];
    double nx[kNodes], ny[kNodes];
    double cx = p.x, cy = p.y;
    double bestE = 1.0;
    double step = firstStep(zoneUm);
    if (!(step > 0.0)) step = kMlFineStepUm / kMlContraction;  // a zone of 0: one fine grid
    int evaluated = 0;
    const double half = 0.5 * (kMlContractingSide - 1);
    for (;;) {
        // Rows first (y outer, x inner), as the full grid orders its nodes.
        for (int iy = 0; iy < kMlContractingSide; ++iy)
            for (int ix = 0; ix < kMlContractingSide; ++ix) {
                const int j = iy * kMlContractingSide + ix;
                nx[j] = cx + (ix - half) * step;
                ny[j] = cy + (iy - half) * step;
            }
        for (int j = 0; j < kNodes; ++j) {
            for (int k = 0; k < count; ++k) {
                const double dx = ev.X[k] - nx[j], dy = ev.Y[k] - ny[j];
                if (dx * dx + dy * dy >= d2Limit) [[unlikely]] {
                    if (evaluations) *evaluations = evaluated;
                    return kMlLrfTooShort;
                }
            }
            if (ev.mode2D)
                ExpectedSignals2D(node, nx[j], ny[j], 1.0, A[j]);
            else
                ExpectedSignals1D(node, nx[j], ny[j], 1.0, A[j]);
            double sumA = 0.0;
            bool zero = false;
            for (int k = 0; k < count; ++k) {
                zero |= A[j][k] == 0.0;
                sumA += A[j][k];
            }
            if (zero) [[unlikely]]
                zeroResponse(ev.lookup.host);
            double e = 1.0;
            if (reconstructEnergy) {
                e = ev.signalSum / sumA;
                if (e < 1e-10) e = 1e-10;
            }
            E[j] = e;
        }
        evaluated += kNodes;
        // The full grid's log-likelihood, node by node; the last of equal nodes wins.
        double best = -1e50;
        int bestJ = 0;
        for (int j = 0; j < kNodes; ++j) {
            const double e = E[j];
            double l = 0.0;
            for (int k = 0; k < count; ++k) {
                const double ea = A[j][k] * e;
                const double s = ev.signal[k];
                if (s != 0.0)
                    l += s * std::log(ea) - ea;
                else
                    l -= ea;
            }
            if (l >= best) {
                best = l;
                bestJ = j;
            }
        }
        cx = nx[bestJ];
        cy = ny[bestJ];
        bestE = E[bestJ];
        if (step < kMlFineStepUm) break;
        step /= kMlContraction;
    }
    if (evaluations) *evaluations = evaluated;
    p.x = cx;
    p.y = cy;
    p.energyFactor = bestE;
    p.energy = roundToInt(iNE * bestE);
    return kMlFound;
}

}  // namespace zarp
