// The counter-based stream of an event: Philox4x32-10 against its published known answers, the
// mapping of (seed, run, event, position) onto key and counter, the draw order, the statistics of
// uniform and Gaussian draws, the independence of neighbouring streams, and the program's generator
// drawing from it without disturbing the classic generators.

#include "core/philox_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/rng.h"
#include "support/simd_levels.h"

namespace zarp {
namespace {

class PhiloxFillOnEveryLevel : public EverySimdLevel {};
ZARP_TEST_EVERY_SIMD_LEVEL(PhiloxFillOnEveryLevel);

// The block fill against Random123's Philox4x32 block by block: whole groups of eight and the rest,
// counters whose low word carries into the high one within a group, and the event words in place.
TEST_P(PhiloxFillOnEveryLevel, BlocksEqualRandom123BitForBit) {
    const r123::Philox4x32 philox;
    struct Case {
        uint32_t seed, run;
        uint64_t event, first;
    };
    for (Case c : {Case{0u, 0u, 0u, 0u}, Case{20261222u, 7u, 1u, 3u},
                   Case{0xffffffffu, 0xffffffffu, 0xfedcba9876543210ull, 0xfffffffbull},
                   Case{4242u, 1u, 9u, 0x3a5c0de1fffffff0ull}})
        for (int blocks : {0, 1, 7, 8, 9, 17, 66}) {
            std::vector<uint32_t> got(4 * static_cast<size_t>(blocks) + 1, 0xa5a5a5a5u);
            const PhiloxStream::Key key{{c.seed, c.run}};
            const auto lo = static_cast<uint32_t>(c.event), hi = static_cast<uint32_t>(c.event >> 32);
            PhiloxBlocks(key, lo, hi, c.first, blocks, got.data());
            for (int b = 0; b < blocks; ++b) {
                const uint64_t n = c.first + static_cast<uint64_t>(b);
                const PhiloxStream::Counter w =
                    philox({{static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32), lo, hi}}, key);
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(got[4 * b + i], w[i]) << "first " << c.first << " block " << b << " word " << i;
            }
            EXPECT_EQ(got.back(), 0xa5a5a5a5u) << "written past the blocks";
        }
}

// Words from any position: the stream's own words, the position of the stream untouched.
TEST_P(PhiloxFillOnEveryLevel, WordsFromAPositionAreTheStreamsWords) {
    PhiloxStream p(4242, 1, 9);
    p.Seek(5);
    for (uint64_t pos : {0ull, 1ull, 3ull, 4ull, 6ull, 4ull * 0xfffffffcull + 2})
        for (int n : {0, 1, 2, 3, 5, 31, 32, 33, 264}) {
            std::vector<uint32_t> got(static_cast<size_t>(n) + 1, 0xa5a5a5a5u);
            p.WordsAt(pos, got.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(got[i], p.WordAt(pos + i)) << pos << " + " << i << " of " << n;
            EXPECT_EQ(got[n], 0xa5a5a5a5u) << pos << " " << n;
        }
    EXPECT_EQ(p.Position(), 5u);
    PhiloxStream q(4242, 1, 9);
    q.Seek(5);
    EXPECT_EQ(p.Word(), q.Word());
}

// The known-answer vectors Random123 publishes for Philox4x32-10: counter, key, output.
struct KnownAnswer {
    uint32_t ctr[4], key[2], out[4];
};
constexpr KnownAnswer kKnownAnswers[] = {
    {{0u, 0u, 0u, 0u}, {0u, 0u}, {0x6627e8d5u, 0xe169c58du, 0xbc57ac4cu, 0x9b00dbd8u}},
    {{0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu},
     {0xffffffffu, 0xffffffffu},
     {0x408f276du, 0x41c83b0eu, 0xa20bc7c6u, 0x6d5451fdu}},
    {{0x243f6a88u, 0x85a308d3u, 0x13198a2eu, 0x03707344u},
     {0xa4093822u, 0x299f31d0u},
     {0xd16cfe09u, 0x94fdccebu, 0x5001e420u, 0x24126ea1u}},
};

uint64_t join(uint32_t lo, uint32_t hi) {
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

TEST(PhiloxStream, BlocksAreThePublishedKnownAnswers) {
    for (const KnownAnswer& k : kKnownAnswers) {
        // Key (seed, run); counter (block low, block high, event low, event high).
        const PhiloxStream p(k.key[0], k.key[1], join(k.ctr[2], k.ctr[3]));
        const PhiloxStream::Counter w = p.Block(join(k.ctr[0], k.ctr[1]));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(w[i], k.out[i]) << std::hex << k.ctr[0] << " word " << i;
    }
    // The stream walks the blocks in order from block 0; a number is its word over 2^32.
    Rng g;
    g.StartEventStream(0, 0, 0);
    for (uint32_t w : kKnownAnswers[0].out) EXPECT_EQ(g.Uniform(), w * 0x1p-32);
    // A seek lands inside its block (positions count numbers: blocks below 2^62 are reachable).
    PhiloxStream p(1, 2, 3);
    const uint64_t block = 0x3a5c0de1243f6a88ull;
    p.Seek(4 * block + 1);
    EXPECT_EQ(p.Word(), p.Block(block)[1]);
    EXPECT_EQ(p.Uniform(), p.Block(block)[2] * 0x1p-32);
    EXPECT_EQ(p.Word(), p.Block(block)[3]);
    EXPECT_EQ(p.Word(), p.Block(block + 1)[0]);
    EXPECT_EQ(p.Position(), 4 * block + 5);
}

// One word at a time, in bulk and after a seek: the same sequence, whatever the alignment to blocks.
TEST(PhiloxStream, BulkDrawsAndSeeksFollowTheSameSequence) {
    PhiloxStream one(20261222u, 7u, 123456789012ull);
    std::vector<uint32_t> ref(64);
    for (uint32_t& w : ref) w = one.Word();
    EXPECT_EQ(one.Position(), 64u);
    for (int start : {0, 1, 3, 4, 5}) {
        for (int n : {0, 1, 3, 4, 9, 21}) {
            PhiloxStream p(20261222u, 7u, 123456789012ull);
            p.Seek(start);
            std::vector<uint32_t> got(n + 1);
            p.Words(got.data(), n);
            got[n] = p.Word();  // the stream goes on after the bulk draw
            for (int i = 0; i <= n; ++i) ASSERT_EQ(got[i], ref[start + i]) << start << " " << n << " " << i;
        }
    }
    one.Seek(10);
    EXPECT_EQ(one.Uniform(), ref[10] * 0x1p-32);
}

// Chi-square of counts against equal expectations. For 100 cells (99 degrees of freedom) a correct
// generator lands in (36, 181) except with probability about 2e-6 (each tail near 1e-6).
double chiSquare(const std::vector<double>& counts, double total) {
    const double e = total / counts.size();
    double c2 = 0;
    for (double c : counts) c2 += (c - e) * (c - e) / e;
    return c2;
}
constexpr double kChi99Low = 36, kChi99High = 181;

// Uniform numbers: mean 1/2 and variance 1/12 within 5 standard errors (sd of the mean
// sqrt(1/12 n), of the sample variance sqrt(1/180 n)), flat over 100 bins, never 1.
TEST(PhiloxStream, UniformDrawsAreFlatOnTheUnitInterval) {
    constexpr int n = 1000000;
    struct Key {
        uint32_t seed, run;
        uint64_t event;
    };
    for (Key k : {Key{0, 0, 0}, Key{12345, 1, 99}, Key{0xffffffffu, 0xffffffffu, ~0ull}}) {
        PhiloxStream p(k.seed, k.run, k.event);
        double sum = 0, sum2 = 0;
        std::vector<double> bins(100, 0.0);
        for (int i = 0; i < n; ++i) {
            const double u = p.Uniform();
            ASSERT_GE(u, 0.0);
            ASSERT_LT(u, 1.0);
            sum += u;
            sum2 += (u - 0.5) * (u - 0.5);
            bins[static_cast<int>(u * 100)] += 1;
        }
        const std::string key = std::to_string(k.seed) + "/" + std::to_string(k.run);
        EXPECT_NEAR(sum / n, 0.5, 5 * std::sqrt(1.0 / 12 / n)) << key;
        EXPECT_NEAR(sum2 / n, 1.0 / 12, 5 * std::sqrt(1.0 / 180 / n)) << key;
        const double c2 = chiSquare(bins, n);
        EXPECT_GT(c2, kChi99Low) << key;
        EXPECT_LT(c2, kChi99High) << key;
    }
}

// Gaussian draws through the program's generator: mean and sigma within 5 standard errors, and the
// normal distribution function of the deviates flat over 100 bins (the shape, tails included).
TEST(PhiloxStream, GaussianDrawsFollowTheNormalDistribution) {
    constexpr int n = 1000000;
    constexpr double sigma = 2.5, mean = 10.0;
    Rng g;
    g.StartEventStream(777, 3, 41);
    PhiloxStream twin(777, 3, 41);
    double sum = 0, sum2 = 0;
    std::vector<double> bins(100, 0.0);
    for (int i = 0; i < n; ++i) {
        const double x = g.Gaussian(sigma, mean);
        if (i < 1000) {
            ASSERT_EQ(x, twin.Gaussian(sigma, mean)) << i;  // the generator is the stream
        }
        sum += x;
        sum2 += (x - mean) * (x - mean);
        const double cdf = 0.5 * std::erfc(-(x - mean) / (sigma * std::sqrt(2.0)));
        bins[std::min(static_cast<int>(cdf * 100), 99)] += 1;
    }
    EXPECT_NEAR(sum / n, mean, 5 * sigma / std::sqrt(n));
    EXPECT_NEAR(std::sqrt(sum2 / n), sigma, 5 * sigma / std::sqrt(2.0 * n));
    const double c2 = chiSquare(bins, n);
    EXPECT_GT(c2, kChi99Low);
    EXPECT_LT(c2, kChi99High);
}

// The first numbers of neighbouring streams (next event, next run, next seed) are independent: the
// pairs fill a 10 x 10 grid evenly (99 degrees of freedom, bounds as above) and their correlation
// stays within 5 / sqrt(n). A key or counter that dropped or mixed up a part of (seed, run, event)
// fails here.
TEST(PhiloxStream, NeighbouringStreamsStartIndependently) {
    constexpr int n = 200000;
    using Make = std::function<PhiloxStream(uint32_t)>;
    struct Case {
        const char* neighbour;
        Make make;
    };
    const Case cases[] = {
        {"event", [](uint32_t i) { return PhiloxStream(4242, 1, i); }},
        {"run", [](uint32_t i) { return PhiloxStream(4242, i, 17); }},
        {"seed", [](uint32_t i) { return PhiloxStream(i, 1, 17); }},
    };
    for (const Case& c : cases) {
        std::vector<double> cells(100, 0.0);
        double sxy = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
        double prev = c.make(0).Uniform();
        for (int i = 1; i <= n; ++i) {
            const double u = c.make(static_cast<uint32_t>(i)).Uniform();
            cells[static_cast<int>(prev * 10) * 10 + static_cast<int>(u * 10)] += 1;
            sx += prev, sy += u, sxx += prev * prev, syy += u * u, sxy += prev * u;
            prev = u;
        }
        const double cov = sxy / n - (sx / n) * (sy / n);
        const double r = cov / std::sqrt((sxx / n - sx * sx / n / n) * (syy / n - sy * sy / n / n));
        EXPECT_LT(std::fabs(r), 5 / std::sqrt(n)) << c.neighbour;
        const double c2 = chiSquare(cells, n);
        EXPECT_GT(c2, kChi99Low) << c.neighbour;
        EXPECT_LT(c2, kChi99High) << c.neighbour;
    }
}

// An event's numbers depend on its key alone: the same event again, after other events, gives the
// same numbers; and the classic generators keep their states meanwhile and go on where they stood.
TEST(PhiloxStream, ProgramGeneratorDrawsFromTheEventAndLeavesTheClassicStreams) {
    for (bool ran2 : {false, true}) {
        Rng g;
        g.UseRan2 = ran2;
        g.ResetToSeed(31415);
        Rng classic = g;
        g.Uniform();
        classic.Uniform();

        g.StartEventStream(31415, 2, 5);
        std::vector<double> first(50);
        for (double& u : first) u = g.Uniform();
        g.StartEventStream(31415, 2, 6);
        for (int i = 0; i < 77; ++i) g.Gaussian(1.0, 0.0);
        g.StartEventStream(31415, 2, 5);
        for (double u : first) ASSERT_EQ(g.Uniform(), u);

        g.UsePhilox = false;
        for (int i = 0; i < 100; ++i) ASSERT_EQ(g.Uniform(), classic.Uniform()) << ran2 << " " << i;
    }
}

}  // namespace
}  // namespace zarp
