#include "expdata/lrf_shaping.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/numeric.h"

namespace zarp {

namespace {

size_t u(int i) {
    return static_cast<size_t>(i);
}

// One adjacent averaging: for every bin a, over the bins a + j (j = -N..N) within the table, the
// weights w(a + j) (1 - (j / (N + 1))^2), with w the data weight of a bin (1 for the plain averaging,
// sqrt(n) for the first one); the new mean and sigma are the weighted means of the old ones, 0 when
// the weights sum to 0. Every bin adds its terms in the order of j, in the pairs of bins as in the
// single ones, so the result does not depend on the path a bin takes.
// Unit: every data weight is 1 (the products by it are left out).
template <bool Unit, class Weight>
void adjacentAveraging(int N, const Weight& weightOf, std::vector<double>& m, std::vector<double>& sigma) {
    static thread_local std::vector<double> w, k, newM, newS;
    w.resize(kShapingBins);
    newM.resize(kShapingBins);
    newS.resize(kShapingBins);
    k.resize(static_cast<size_t>(2 * N + 1));
    for (int b = 0; b < kShapingBins; ++b) w[u(b)] = weightOf(b);
    for (int j = -N; j <= N; ++j) {
        const double q = static_cast<double>(j) / (N + 1);
        k[u(j + N)] = 1.0 - q * q;
    }
    const double* __restrict mv = m.data();
    const double* __restrict sv = sigma.data();
    const double* __restrict wd = w.data();
    const double* __restrict kd = k.data() + N;  // kd[j], j = -N..N
    auto store = [&](int a, double sw, double swm, double sws) {
        newM[u(a)] = sw != 0.0 ? swm / sw : 0.0;
        newS[u(a)] = sw != 0.0 ? sws / sw : 0.0;
    };
    auto single = [&](int a) {
        double sw = 0.0, swm = 0.0, sws = 0.0;
        const int j0 = std::max(-N, -a), j1 = std::min(N, kShapingLastBin - a);
        for (int j = j0; j <= j1; ++j) {
            const double wt = Unit ? kd[j] : wd[a + j] * kd[j];
            sw += wt;
            swm += wt * mv[a + j];
            sws += wt * sv[a + j];
        }
        store(a, sw, swm, sws);
    };
    // Bins whose whole window lies in the table.
    const int lo = std::min(N, kShapingBins), hi = kShapingLastBin - N;
    int a = 0;
    for (; a < lo; ++a) single(a);
#if defined(__SSE2__)
    // Four bins at a time in two independent pairs, so the additions of one pair overlap the other's.
    for (; a + 3 <= hi; a += 4) {
        __m128d sw0 = _mm_setzero_pd(), swm0 = _mm_setzero_pd(), sws0 = _mm_setzero_pd();
        __m128d sw1 = _mm_setzero_pd(), swm1 = _mm_setzero_pd(), sws1 = _mm_setzero_pd();
        for (int j = -N; j <= N; ++j) {
            const __m128d kj = _mm_set1_pd(kd[j]);
            const int c = a + j;
            const __m128d wt0 = Unit ? kj : _mm_mul_pd(_mm_loadu_pd(wd + c), kj);
            const __m128d wt1 = Unit ? kj : _mm_mul_pd(_mm_loadu_pd(wd + c + 2), kj);
            sw0 = _mm_add_pd(sw0, wt0);
            sw1 = _mm_add_pd(sw1, wt1);
            swm0 = _mm_add_pd(swm0, _mm_mul_pd(wt0, _mm_loadu_pd(mv + c)));
            swm1 = _mm_add_pd(swm1, _mm_mul_pd(wt1, _mm_loadu_pd(mv + c + 2)));
            sws0 = _mm_add_pd(sws0, _mm_mul_pd(wt0, _mm_loadu_pd(sv + c)));
            sws1 = _mm_add_pd(sws1, _mm_mul_pd(wt1, _mm_loadu_pd(sv + c + 2)));
        }
        double r[3][4];
        _mm_storeu_pd(r[0], sw0);
        _mm_storeu_pd(r[0] + 2, sw1);
        _mm_storeu_pd(r[1], swm0);
        _mm_storeu_pd(r[1] + 2, swm1);
        _mm_storeu_pd(r[2], sws0);
        _mm_storeu_pd(r[2] + 2, sws1);
        for (int l = 0; l < 4; ++l) store(a + l, r[0][l], r[1][l], r[2][l]);
    }
#endif
    for (; a < kShapingBins; ++a) single(a);
    std::copy(newM.begin(), newM.end(), m.begin());
    std::copy(newS.begin(), newS.end(), sigma.begin());
}

int clampLast(int last) {
    return std::clamp(last, 0, kShapingLastBin);
}

// The value of bin b, or 0 past the table (the gap searches may stop on the bin after `last`).
double at(const std::vector<double>& t, int b) {
    return b < kShapingBins ? t[u(b)] : 0.0;
}

// The H bins from a on, linearly between t(a - 1) and t(a + H): the searches of the gap filling and
// the sigma smoothing.
void interpolateRun(std::vector<double>& t, int a, int H) {
    const double left = t[u(a - 1)], right = at(t, a + H);
    for (int j = 1; j <= H; ++j) t[u(a + j - 1)] = left + j * (right - left) / (H + 1);
}

}  // namespace

void LrfAccumulator::clear() {
    std::fill(n.begin(), n.end(), 0.0);
    std::fill(S.begin(), S.end(), 0.0);
    std::fill(Q.begin(), Q.end(), 0.0);
}

void binStatistics(const LrfAccumulator& acc, int sigmaLimit, std::vector<double>& m,
                   std::vector<double>& sigma) {
    m.resize(kShapingBins);
    sigma.resize(kShapingBins);
    for (int b = 0; b < kShapingBins; ++b) {
        const double n = acc.n[u(b)];
        const double mean = n >= 2.0 ? acc.S[u(b)] / n : acc.S[u(b)];
        m[u(b)] = mean;
        // The spread of the samples around their mean, as an uncertainty of the mean; a radicand
        // below 0 can only come from rounding and counts as 0.
        auto spread = [&] {
            const double r = (acc.Q[u(b)] - n * mean * mean) / (n - 1.0) / (n - 1.0);
            return std::sqrt(std::max(r, 0.0));
        };
        const bool few = !(n > sigmaLimit);
        if (mean >= 0.0) {
            const double r = std::sqrt(mean);
            double s = r;
            if (!few) {
                s = spread();
                if (s < r) s = r;
            }
            sigma[u(b)] = s;
        } else {
            sigma[u(b)] = few ? 1.0 - mean : spread();
        }
    }
}

void firstAdjacentAveraging(const std::vector<double>& n, int N, std::vector<double>& m,
                            std::vector<double>& sigma) {
    adjacentAveraging<false>(
        N, [&](int b) { return std::sqrt(n[u(b)]); }, m, sigma);
}

void secondAdjacentAveraging(int N, std::vector<double>& m, std::vector<double>& sigma) {
    adjacentAveraging<true>(
        N, [](int) { return 1.0; }, m, sigma);
}

int shapingLimit(const std::vector<double>& n, const ShapingSettings& s, bool head) {
    if (s.fixedLimits) return head ? s.replacementLeft : s.replacementRight;
    double largest = 0.0;
    for (int b = 0; b <= clampLast(s.last); ++b) largest = std::max(largest, n[u(b)]);
    const int limit = static_cast<int>(roundToInt(largest * s.weightFromMax / 100.0));
    return std::max(limit, s.weightMinimum);
}

std::optional<int> findHeadBin(const std::vector<double>& n, const std::vector<double>& m, int limit) {
    for (int b = 0; b < kShapingLastBin; ++b)
        if (n[u(b)] >= limit && m[u(b)] > 0.0) return b;
    return std::nullopt;
}

std::optional<int> findTailBin(const std::vector<double>& n, const std::vector<double>& m, int limit,
                               int last) {
    for (int b = clampLast(last); b >= 1; --b)
        if (n[u(b)] >= limit && m[u(b)] > 0.0) return b;
    return std::nullopt;
}

void replaceHead(std::vector<double>& m, const std::vector<double>& shaping, int h) {
    if (h <= 0 || shaping[u(h)] == 0.0) return;
    const double mh = m[u(h)], sh = shaping[u(h)];
    for (int j = 0; j <= h; ++j) m[u(j)] = shaping[u(j)] * mh / sh;
}

void replaceTail(std::vector<double>& m, const std::vector<double>& shaping, int e, int last) {
    last = clampLast(last);
    if (e == last || shaping[u(e)] == 0.0) return;
    const double me = m[u(e)], se = shaping[u(e)];
    for (int j = e; j <= last; ++j) m[u(j)] = shaping[u(j)] * me / se;
}

void fillMeanGaps(std::vector<double>& m, int last) {
    last = clampLast(last);
    for (int a = 1; a <= last - 1; ++a) {
        if (m[u(a)] != 0.0) continue;
        int H = 1;
        while (a + H <= last && m[u(a + H)] == 0.0) ++H;
        interpolateRun(m, a, H);
    }
}

void smoothSigma(std::vector<double>& sigma, int last) {
    last = clampLast(last);
    for (int a = 1; a <= last - 1; ++a) {
        int H = 1;
        while (a + H <= last && sigma[u(a + H)] == 0.0) ++H;
        interpolateRun(sigma, a, H);
    }
}

void nonIncreasing(std::vector<double>& m, int last) {
    last = clampLast(last);
    int a = 1;
    while (a != last + 1 && a <= last) {
        if (m[u(a - 1)] >= m[u(a)]) {
            ++a;
            continue;
        }
        // A rise: pool it with the bins before it while they lie below the pool's average.
        double sum = m[u(a - 1)] + m[u(a)];
        double average = sum / 2;
        int size = 2;
        while (a >= size && m[u(a - size)] < average) {
            sum += m[u(a - size)];
            ++size;
            average = sum / size;
        }
        for (int j = a - size + 1; j <= a; ++j) m[u(j)] = average;
    }
}

void finalLimits(std::vector<double>& lrf, std::vector<double>& sigma, int h, int e, int last,
                 bool calculateSigmas) {
    last = clampLast(last);
    for (int b = 0; b < h; ++b) sigma[u(b)] = sigma[u(h)];
    for (int b = e + 1; b <= last; ++b) sigma[u(b)] = sigma[u(e)];
    for (int b = 0; b <= last; ++b) {
        if (lrf[u(b)] < 0.0) lrf[u(b)] = 0.0;
        const double r = std::sqrt(lrf[u(b)]);
        if (!calculateSigmas || sigma[u(b)] < r) sigma[u(b)] = r;
    }
}

ShapedLrf ShapeLrf(const LrfAccumulator& acc, const std::vector<double>& shaping, const ShapingSettings& s,
                   ShapingStages* stages) {
    ShapedLrf out;
    const int last = clampLast(s.last);
    auto keep = [&](std::vector<double>& into, const std::vector<double>& m) {
        if (stages) into.assign(m.begin(), m.begin() + last + 1);
    };
    std::vector<double>& m = out.lrf;
    std::vector<double>& sigma = out.sigma;
    binStatistics(acc, s.sigmaLimit, m, sigma);
    if (stages) keep(stages->afterStatistics, m);
    firstAdjacentAveraging(acc.n, s.adjPoints, m, sigma);
    if (stages) keep(stages->afterFirstAveraging, m);

    const auto h = findHeadBin(acc.n, m, shapingLimit(acc.n, s, true));
    if (!h) {
        out.noData = true;
        return out;
    }
    replaceHead(m, shaping, *h);
    const auto e = findTailBin(acc.n, m, shapingLimit(acc.n, s, false), last);
    if (!e) {
        out.noData = true;
        return out;
    }
    replaceTail(m, shaping, *e, last);
    out.head = *h;
    out.tail = *e;
    fillMeanGaps(m, last);
    smoothSigma(sigma, last);
    if (stages) keep(stages->afterReplacement, m);
    nonIncreasing(m, last);
    if (stages) keep(stages->afterNonIncreasing, m);
    secondAdjacentAveraging(s.adjPoints2, m, sigma);
    return out;
}

}  // namespace zarp
