#include "core/rng.h"

#include <algorithm>

#include "core/numeric.h"

namespace zarp {

namespace {

// The seed field is a 32-bit integer whose negation must not overflow: -(-2^31) wraps to itself, as
// the 32-bit arithmetic of the seed has always done.
int32_t negate(int32_t v) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
}

}  // namespace

void Rng::ResetToSeed(int32_t seed) {
    Idum2 = kIdum2Start;
    Iv.fill(0);
    Iy = 0;
    Idum = negate(seed);
    LcgSeed = static_cast<uint32_t>(seed);
}

void Rng::SeedFromTimeOfDay(const LocalDateTime& t) {
    LcgSeed = static_cast<uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond);
}

int32_t Rng::PublishedSeed() const {
    return UseRan2 ? negate(Idum) : static_cast<int32_t>(LcgSeed);
}

void Rng::Ran2Initialise() {
    // A seed of 0 would leave the first generator stuck at 0: it starts from 1 instead.
    Idum = std::max(negate(Idum), 1);
    Idum2 = Idum;
    // Eight warm-up steps, then 32 values fill the shuffle table from the top down.
    for (int j = NTAB + 7; j >= 0; --j) {
        const int32_t k = Idum / IQ1;
        Idum = IA1 * (Idum - k * IQ1) - k * IR1;
        if (Idum < 0) Idum += IM1;
        if (j < NTAB) Iv[j] = Idum;
    }
    Iy = Iv[0];
}

int32_t StartupSeed(Rng& g, const LocalDateTime& now) {
    g.SeedFromTimeOfDay(now);
    const auto s = static_cast<int32_t>(g.LcgBelow(100000000u));
    g.ResetToSeed(s);
    return s;
}

int32_t PrepareRunGenerator(Rng& g, bool resetEveryRun, int32_t seSeed) {
    if (resetEveryRun) g.ResetToSeed(seSeed);
    if (g.UseRan2) {
        // The run starts from the main state alone, so the negated main state reproduces it.
        g.Idum2 = Rng::kIdum2Start;
        g.Iv.fill(0);
        g.Iy = 0;
    }
    return g.PublishedSeed();
}

namespace {

GeneratorHistogram histogram(int32_t bins, double range) {
    GeneratorHistogram h;
    h.x.resize(bins);
    h.y.assign(bins, 0.0);
    for (int32_t i = 0; i < bins; ++i) h.x[i] = (i + 0.5) * range / bins;
    h.xmin = 0;
    h.xmax = range;
    h.ymin = 0;
    h.yCaption = "Number of realizations";
    return h;
}

double largest(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

}  // namespace

GeneratorHistogram PhiHistogram(Rng& g, int32_t n, int32_t bins) {
    bins = std::max(bins, 1);
    GeneratorHistogram h = histogram(bins, 360.0);
    h.kind = "Phi";
    h.xCaption = "Phi, degrees";
    for (int32_t i = 0; i < n; ++i) {
        const double phi = 360.0 * g.Uniform();
        // U < 1, so the bin is below `bins`; the guard only protects against rounding at the top.
        const auto bin = std::min<int64_t>(truncToInt(phi * bins / 360.0), bins - 1);
        h.y[bin] += 1.0;
    }
    h.ymax = roundHalfEven(largest(h.y) * 0.2) * 5.5;
    return h;
}

GeneratorHistogram ThetaHistogram(Rng& g, int32_t n, int32_t bins) {
    bins = std::max(bins, 1);
    GeneratorHistogram h = histogram(bins, 90.0);
    h.kind = "Theta";
    h.xCaption = "Theta, degrees";
    constexpr double kDeg = 180.0 / kPi;
    for (int32_t i = 0; i < n; ++i) {
        double u = g.Uniform();
        if (u == 0.0) u = 1e-9;
        // The polar angle whose cosine is u, written as the photon tracking writes it.
        const double theta = 90.0 - std::atan(1.0 / std::sqrt(1.0 / (u * u) - 1.0)) * kDeg;
        const auto bin = std::clamp<int64_t>(truncToInt(theta * bins / 90.0), 0, bins - 1);
        h.y[bin] += 1.0;
    }
    h.ymax = largest(h.y);
    return h;
}

}  // namespace zarp
