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

namespace {

// RAN2's two congruential generators run ahead of the shuffle as kLanes interleaved chains, each
// kLanes steps at a time: z -> A z mod m with A = a^kLanes mod m. Both moduli lie just below 2^31
// (m = 2^31 - d), so the product reduces by folding its upper bits back in times d; the result is
// a z mod m exactly, the value Schrage's factorisation gives step by step.
constexpr int kLanes = 8;

constexpr uint32_t powMod(uint64_t a, int e, uint64_t m) {
    uint64_t r = 1;
    for (int i = 0; i < e; ++i) r = r * a % m;
    return static_cast<uint32_t>(r);
}

template <uint32_t D>
[[gnu::always_inline]] inline int32_t mulMod(uint32_t a, int32_t z) {
    constexpr uint64_t m = (uint64_t{1} << 31) - D, low = (uint64_t{1} << 31) - 1;
    const uint64_t p = static_cast<uint64_t>(a) * static_cast<uint32_t>(z);  // < 2^62
    uint64_t y = (p >> 31) * D + (p & low);                                  // < 2^39
    y = (y >> 31) * D + (y & low);                                           // < 2^31 + 2^8 D
    y -= y >= m ? m : 0;
    return static_cast<int32_t>(y);
}

[[gnu::always_inline]] inline int32_t schrage(int32_t z, int32_t a, int32_t q, int32_t r, int32_t m) {
    const int32_t k = z / q;
    z = a * (z - k * q) - k * r;
    return z + ((z >> 31) & m);
}

}  // namespace

// y / NDIV = (y kSlotMagic) >> 58 for every y below 2^31.
constexpr uint64_t kSlotMagic = ((uint64_t{1} << 58) + Rng::NDIV - 1) / Rng::NDIV;
static_assert(kSlotMagic < (uint64_t{1} << 33));  // the product stays below 2^64

void Rng::Ran2Fill(double* out, int n) {
    // A main state of 0 (a seed of exactly IM1 steps to it) starts the generator again on the next
    // draw: such states are drawn from one by one until the state lies in [1, IM1 - 1], where the
    // step never reaches 0 again.
    for (; n > 0 && (Idum <= 0 || Idum >= IM1); --n) *out++ = Ran2();
    if (n <= 0) return;
    static_assert(IM1 == (int64_t{1} << 31) - 85 && IM2 == (int64_t{1} << 31) - 249);
    constexpr uint32_t A1 = powMod(IA1, kLanes, IM1), A2 = powMod(IA2, kLanes, IM2);
    // first[i % kLanes], second[i % kLanes]: both generators after draw i + 1, for the next kLanes
    // draws; the first kLanes step by step.
    int32_t first[kLanes], second[kLanes];
    const int head = n < kLanes ? n : kLanes;
    first[0] = schrage(Idum, IA1, IQ1, IR1, IM1);
    second[0] = schrage(Idum2, IA2, IQ2, IR2, IM2);
    for (int i = 1; i < head; ++i) {
        first[i] = schrage(first[i - 1], IA1, IQ1, IR1, IM1);
        second[i] = schrage(second[i - 1], IA2, IQ2, IR2, IM2);
    }
    // The shuffle is the only chain left from draw to draw, and the generators' steps for the draws
    // kLanes ahead run beside it. The slot is y / NDIV by one multiplication (the constant held in
    // a register: spelt out in shifts and adds it makes a longer chain); y = Iv[j] - Idum2, plus
    // IM1 - 1 when below 1, is the unsigned minimum of both candidates less one (the one below 1
    // wraps above 2^31).
    uint64_t magic = kSlotMagic;
    asm("" : "+r"(magic));
    int32_t y = Iy;
    int32_t* v = Iv.data();
    int32_t a = Idum, b = Idum2;
    for (int i = 0; i < n; ++i) {
        const int lane = i % kLanes;
        a = first[lane];
        b = second[lane];
        first[lane] = mulMod<85>(A1, a);
        second[lane] = mulMod<249>(A2, b);
        const uint32_t j =
            static_cast<uint32_t>((static_cast<uint64_t>(static_cast<uint32_t>(y)) * magic) >> 58);
        const uint32_t w = static_cast<uint32_t>(v[j]);
        v[j] = a;
        const uint32_t low = w - static_cast<uint32_t>(b) - 1u;
        const uint32_t high = w + static_cast<uint32_t>(IMM1 - 1 - b);
        y = static_cast<int32_t>((low < high ? low : high) + 1u);
        const double u = AM * y;
        out[i] = u > RNMX ? RNMX : u;
    }
    Idum = a;
    Idum2 = b;
    Iy = y;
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
