#pragma once
// The program's uniform random source: a 32-bit linear congruential generator (the default) or
// L'Ecuyer's long-period generator with a Bays-Durham shuffle (RAN2), the Gaussian built on them,
// the seed policy, and the two generator tests of the " Misc" page. For reproducible parallel
// streams the same object draws instead from the counter-based stream of one event.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/philox_stream.h"
#include "core/text_format.h"

namespace zarp {

class Rng {
public:
    // RAN2 constants (L'Ecuyer's combined generator, Schrage factorisation).
    static constexpr int32_t IM1 = 2147483563, IM2 = 2147483399;
    static constexpr int32_t IA1 = 40014, IA2 = 40692;
    static constexpr int32_t IQ1 = 53668, IQ2 = 52774;
    static constexpr int32_t IR1 = 12211, IR2 = 3791;
    static constexpr int NTAB = 32;
    static constexpr int32_t NDIV = 1 + (IM1 - 1) / NTAB;
    static constexpr int32_t IMM1 = IM1 - 1;
    static constexpr double AM = 1.0 / IM1;
    static constexpr double RNMX = 1.0 - 1.2e-7;
    static constexpr int32_t kIdum2Start = 123456789;
    static constexpr uint32_t kLcgMultiplier = 134775813u;

    // The generator in force. The two check boxes of the " Misc" page select it; unchecking a box
    // leaves it unchanged.
    bool UseRan2 = false;

    // Default generator state.
    uint32_t LcgSeed = 0;

    // RAN2 state. Idum <= 0 requests initialisation on the next draw.
    int32_t Idum = 0;
    int32_t Idum2 = kIdum2Start;
    int32_t Iy = 0;
    std::array<int32_t, NTAB> Iv{};

    // Reproducible parallel streams: every draw comes from the Philox stream of the current event
    // instead, and the states of the two generators above stay as they are.
    bool UsePhilox = false;
    PhiloxStream Philox;

    // Event `event` of run `run` draws from its own stream under the run seed from now on.
    void StartEventStream(uint32_t seed, uint32_t run, uint64_t event) {
        UsePhilox = true;
        Philox = PhiloxStream(seed, run, event);
    }

    // The next number of the selected generator, in [0, 1).
    // The default generator's path tests both flags at once: with a second test on its own, the
    // compiler keeps the state in memory inside draw loops instead of in a register.
    double Uniform() {
        if (!(UseRan2 | UsePhilox)) [[likely]]
            return Lcg();
        return UsePhilox ? Philox.Uniform() : Ran2();
    }

    // Default generator: one step, the state over 2^32 (all 32 bits of the state, exact in a double).
    double Lcg() {
        LcgSeed = LcgSeed * kLcgMultiplier + 1u;
        return static_cast<double>(LcgSeed) * 0x1p-32;
    }

    // An integer in [0, n) from the default generator: the upper half of n * state after the step.
    uint32_t LcgBelow(uint32_t n) {
        LcgSeed = LcgSeed * kLcgMultiplier + 1u;
        return static_cast<uint32_t>((static_cast<uint64_t>(n) * LcgSeed) >> 32);
    }

    // RAN2: both congruential generators advance; the shuffle table decorrelates their difference.
    double Ran2() {
        if (Idum <= 0) Ran2Initialise();
        // Schrage's factorisation keeps a * z mod m inside 32 bits. The sign corrections are written
        // without branches: their outcome is random and a mispredicted jump costs more than the step.
        int32_t k = Idum / IQ1;
        Idum = IA1 * (Idum - k * IQ1) - k * IR1;
        Idum += (Idum >> 31) & IM1;
        k = Idum2 / IQ2;
        Idum2 = IA2 * (Idum2 - k * IQ2) - k * IR2;
        Idum2 += (Idum2 >> 31) & IM2;
        const int32_t j = Iy / NDIV;
        Iy = Iv[j] - Idum2;
        Iv[j] = Idum;
        Iy += ((Iy - 1) >> 31) & IMM1;  // plus IM1 - 1 when below 1
        const double t = AM * Iy;
        return t > RNMX ? RNMX : t;
    }

    // The next n numbers of RAN2 into out, the same as n calls of Ran2() and leaving the same state:
    // for callers that know they will take at least n numbers (the photon batches).
    void Ran2Fill(double* out, int n);

    // Marsaglia's polar method on Uniform (two numbers or more per call).
    double Gaussian(double sigma, double mean) { return PolarGaussian(*this, sigma, mean); }

    // "Reset to this seed": both generators restart from the seed, RAN2 with the negated seed (so a
    // positive seed initialises its shuffle table, a negative one continues from an empty table).
    void ResetToSeed(int32_t seed);

    // Time of day (UTC) in milliseconds since midnight as the default generator's state.
    void SeedFromTimeOfDay(const LocalDateTime& t);

    // The value the " Misc" page shows in seSeed from which ResetToSeed restores the current state
    // of the selected generator (RAN2: once its shuffle table is cleared, as at the start of a run).
    int32_t PublishedSeed() const;

private:
    void Ran2Initialise();
};

// Start-up: seed the default generator from the UTC time of day, draw the start seed s in
// [0, 100000000) and start both generators from s. Returns s (shown in seSeed).
int32_t StartupSeed(Rng& g, const LocalDateTime& now);

// Start of every run: reseed from seSeed when asked to, clear the RAN2 shuffle table, and return the
// seed to show so that "Reset to this seed" brings back exactly the state the run starts with.
int32_t PrepareRunGenerator(Rng& g, bool resetEveryRun, int32_t seSeed);

// A histogram for the graph window: bin centres, counts and the plot's limits and captions.
struct GeneratorHistogram {
    std::vector<double> x, y;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::string kind;  // graph kind, also the title
    std::string xCaption, yCaption;
};

// "Show Phi": n azimuths 360 U in b bins over 0..360 degrees.
GeneratorHistogram PhiHistogram(Rng& g, int32_t n, int32_t bins);
// "ShowTheta": n polar angles whose cosine is U, in b bins over 0..90 degrees.
GeneratorHistogram ThetaHistogram(Rng& g, int32_t n, int32_t bins);

}  // namespace zarp
