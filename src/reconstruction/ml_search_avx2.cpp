#include "reconstruction/ml_search_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace zarp {

// The same search for a 1D LRF on processors with four-wide vectors, for grids whose every node lies
// within the span. The vectors run across four neighbouring nodes of a row, so that every node's sums
// over the PMs keep the PM order of the plain loop and each double is formed by the same operations
// as in the lookup (dx^2 + dy^2, its root, the interpolation, the factor): the chosen node, its energy
// factor and the tie rule are those of the one-by-one search. The squared x offsets are the same for
// every row and are formed once per grid.
//
// Most nodes are far from the maximum, and their logarithms are not needed to know that they lose:
// per PM with signal s, s ln(mu) - mu = (s ln s - s) - s (t - 1 - ln t) with t = mu / s, and the
// deficit s (t - 1 - ln t) is at least s x^2 / 2 for x = t - 1 <= 0, and at least
// max(s (x^2 / 2 - x^3 / 3), s ((1 + x) / 2 - ln 2), 0) for x > 0 (the series of ln(1 + x) cut after
// a positive term, and the tangent of ln at t = 2). PMs without signal add -mu exactly. A node whose
// bound lies below the log-likelihood of a node already evaluated, by more than every rounding of
// the sums and logarithms could account for (a relative 1e-12 of the magnitudes involved, against a
// worst case near 1e-14), cannot be the last node with the largest value, which is the one the plain
// search keeps; its logarithms are skipped. The search starts by evaluating the block of nodes
// around the start point, usually close to the maximum, to have such a value early.

namespace {

constexpr int kChunkNodes = 16;

struct RowGrid {
    const MlEvent* ev;
    const double* dx2;  // [PM][column], mPad columns per PM
    int m, mPad, n;
    double step, x0;
    bool reconstructEnergy;
};

// Evaluates the nodes j0 .. j0 + 15 (those before the row's end) of the row at y: their
// log-likelihoods into lsum and energy factors into efac. Returns the bit mask of the nodes
// evaluated; the others are proven to lie below `threshold` (only when prune is set).
__attribute__((target("avx2"))) unsigned evalChunk(const RowGrid& g, double y, int j0, bool prune,
                                                   double threshold, double* lsum, double* efac) {
    const MlEvent& ev = *g.ev;
    const LrfLookup& k = ev.lookup;
    const int count = ev.count;
    const int valid = std::min(kChunkNodes, g.m - j0);
    const int vecs = std::min(kChunkNodes, g.mPad - j0) / 4;
    alignas(32) double mu[kMaxPms][kChunkNodes];
    alignas(32) double lg[kMaxPms][kChunkNodes];
    const __m256d hundredth = _mm256_set1_pd(0.01), maxU = _mm256_set1_pd(k.maxU);
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));  // every lane of a gather
    __m256d sumA[kChunkNodes / 4], zero = _mm256_setzero_pd();
    for (int v = 0; v < vecs; ++v) sumA[v] = _mm256_setzero_pd();
    for (int i = 0; i < count; ++i) {
        const int pm = ev.pm[i];
        const double* L = k.table[pm];
        const __m256d f = _mm256_set1_pd(k.factor[pm]);
        const double dy = ev.Y[i] - y;
        const __m256d dy2 = _mm256_set1_pd(dy * dy);
        for (int v = 0; v < vecs; ++v) {
            const __m256d d2 = _mm256_add_pd(_mm256_load_pd(g.dx2 + i * g.mPad + j0 + 4 * v), dy2);
            // min(u, maxU) gives maxU for a NaN, as the single lookup does.
            const __m256d u = _mm256_min_pd(_mm256_mul_pd(_mm256_sqrt_pd(d2), hundredth), maxU);
            const __m128i b = _mm256_cvttpd_epi32(u);
            const __m256d frac = _mm256_sub_pd(u, _mm256_cvtepi32_pd(b));
            const __m256d lo = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), L, b, all, 8);
            const __m256d hi = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), L + 1, b, all, 8);
            const __m256d a = _mm256_mul_pd(_mm256_add_pd(lo, _mm256_mul_pd(_mm256_sub_pd(hi, lo), frac)), f);
            zero = _mm256_or_pd(zero, _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_EQ_OQ));
            sumA[v] = _mm256_add_pd(sumA[v], a);
            _mm256_store_pd(&mu[i][4 * v], a);
        }
    }
    if (_mm256_movemask_pd(zero)) [[unlikely]]
        zeroResponse(k.host);
    const __m256d floorE = _mm256_set1_pd(1e-10), sumS = _mm256_set1_pd(ev.signalSum);
    for (int v = 0; v < vecs; ++v) {
        __m256d e = _mm256_set1_pd(1.0);
        if (g.reconstructEnergy) {
            e = _mm256_div_pd(sumS, sumA[v]);
            e = _mm256_blendv_pd(e, floorE, _mm256_cmp_pd(e, floorE, _CMP_LT_OQ));
        }
        _mm256_store_pd(efac + 4 * v, e);
        for (int i = 0; i < count; ++i)
            _mm256_store_pd(&mu[i][4 * v], _mm256_mul_pd(_mm256_load_pd(&mu[i][4 * v]), e));  // E A
    }
    unsigned keep = (1u << valid) - 1;
    if (prune) {
        const __m256d half = _mm256_set1_pd(0.5), third = _mm256_set1_pd(1.0 / 3.0);
        const __m256d one = _mm256_set1_pd(1.0), tangent = _mm256_set1_pd(0.5 - 0.69314718055994531);
        const __m256d z = _mm256_setzero_pd();
        const __m256d signAbs = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
        const __m256d peak = _mm256_set1_pd(ev.peakSum);
        // Magnitudes independent of the node: the peak terms and 745 per unit of signal (no finite
        // logarithm of a double exceeds 745 in size).
        const __m256d fixedScale =
            _mm256_set1_pd(1.0 + 745.0 * ev.signalSum + ev.peakWeight + std::fabs(ev.peakSum));
        const __m256d rel = _mm256_set1_pd(1e-12), thr = _mm256_set1_pd(threshold);
        unsigned below = 0;
        for (int v = 0; v < vecs; ++v) {
            __m256d deficit = z, free = z, total = z;
            for (int i = 0; i < count; ++i) {
                const __m256d ea = _mm256_load_pd(&mu[i][4 * v]);
                total = _mm256_add_pd(total, ea);
                if (ev.signal[i] == 0.0) {
                    free = _mm256_add_pd(free, ea);
                    continue;
                }
                const __m256d s = _mm256_set1_pd(ev.signal[i]);
                const __m256d x = _mm256_sub_pd(_mm256_mul_pd(ea, _mm256_set1_pd(ev.invSignal[i])), one);
                const __m256d c = _mm256_blendv_pd(half, _mm256_sub_pd(half, _mm256_mul_pd(x, third)),
                                                   _mm256_cmp_pd(x, z, _CMP_GT_OQ));
                const __m256d q = _mm256_mul_pd(_mm256_mul_pd(s, _mm256_mul_pd(x, x)), c);
                const __m256d q2 = _mm256_mul_pd(s, _mm256_add_pd(_mm256_mul_pd(x, half), tangent));
                deficit = _mm256_add_pd(deficit, _mm256_max_pd(_mm256_max_pd(q, q2), z));
            }
            const __m256d bound = _mm256_sub_pd(_mm256_sub_pd(peak, deficit), free);
            const __m256d scale =
                _mm256_add_pd(fixedScale, _mm256_add_pd(_mm256_add_pd(total, deficit),
                                                        _mm256_add_pd(free, _mm256_and_pd(bound, signAbs))));
            const __m256d margin = _mm256_mul_pd(rel, scale);
            // NaN anywhere: the comparison fails and the node is evaluated.
            const __m256d lt = _mm256_cmp_pd(_mm256_add_pd(bound, margin), thr, _CMP_LT_OQ);
            below |= static_cast<unsigned>(_mm256_movemask_pd(lt)) << (4 * v);
        }
        keep &= ~below;
    }
    if (keep == 0) return 0;
    // The logarithms: only PMs with a signal need one (0 x ln(E A) is exactly 0).
    for (int i = 0; i < count; ++i)
        if (ev.signal[i] != 0.0)
            for (int j = 0; j < kChunkNodes; ++j) lg[i][j] = (keep >> j) & 1u ? std::log(mu[i][j]) : 0.0;
    for (int v = 0; v < vecs; ++v) {
        __m256d l = _mm256_setzero_pd();
        for (int i = 0; i < count; ++i) {
            const __m256d ea = _mm256_load_pd(&mu[i][4 * v]);
            if (ev.signal[i] != 0.0) {
                const __m256d t = _mm256_sub_pd(
                    _mm256_mul_pd(_mm256_set1_pd(ev.signal[i]), _mm256_load_pd(&lg[i][4 * v])), ea);
                l = _mm256_add_pd(l, t);
            } else {
                l = _mm256_sub_pd(l, ea);
            }
        }
        _mm256_store_pd(lsum + 4 * v, l);
    }
    return keep;
}

}  // namespace

__attribute__((target("avx2"))) int gridSearch1DAvx2(const MlEvent& ev, int n, double step,
                                                     bool reconstructEnergy, int32_t iNE, MlPoint& p) {
    const double x0 = p.x, y0 = p.y;
    const int count = ev.count;
    RowGrid g;
    g.ev = &ev;
    g.m = 2 * n + 1;
    g.mPad = (g.m + 3) & ~3;
    g.n = n;
    g.step = step;
    g.x0 = x0;
    g.reconstructEnergy = reconstructEnergy;
    // Columns past the row's end repeat its last node: valid values that are never chosen.
    alignas(32) double dx2[kMaxPms * kRowNodes];
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < g.mPad; ++j) {
            const double dx = ev.X[i] - (x0 + (std::min(j, g.m - 1) - n) * step);
            dx2[i * g.mPad + j] = dx * dx;
        }
    g.dx2 = dx2;
    alignas(32) double lsum[kChunkNodes];
    alignas(32) double efac[kChunkNodes];
    // A value reached at some node: the largest of the block around the start point.
    double reached = -1e50;
    {
        const unsigned keep =
            evalChunk(g, y0 + 0 * step, (n / kChunkNodes) * kChunkNodes, false, 0.0, lsum, efac);
        for (int j = 0; j < kChunkNodes; ++j)
            if ((keep >> j) & 1u && lsum[j] > reached) reached = lsum[j];
    }
    double best = -1e50, bestX = x0, bestY = y0, bestE = 1.0;
    for (int iy = -n; iy <= n; ++iy) {
        const double y = y0 + iy * step;
        for (int j0 = 0; j0 < g.m; j0 += kChunkNodes) {
            const double threshold = best > reached ? best : reached;
            const unsigned keep = evalChunk(g, y, j0, ev.boundUsable, threshold, lsum, efac);
            for (int j = 0; j < kChunkNodes; ++j)
                if ((keep >> j) & 1u && lsum[j] >= best) {
                    best = lsum[j];
                    bestX = x0 + (j0 + j - n) * step;
                    bestY = y;
                    bestE = efac[j];
                }
        }
    }
    return finishSearch(n, step, x0, y0, bestX, bestY, bestE, iNE, p);
}

}  // namespace zarp

#endif  // __x86_64__
