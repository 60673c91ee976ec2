/*
 * Checks the two random generators behind Rng, the seed rules around a simulation run, the commit
 * of numeric fields and the generator histograms. The sequence tests set a state, draw, and
 * compare with hand-worked numbers or with a second Rng taken through the same steps. The run
 * tests go through RunState: setChoice picks the generator, BeginRun puts the starting seed into
 * seSeed, the draws follow, EndRun closes the run, and commitField on seSeed winds back. The order
 * matters there, since the next BeginRun may replace seSeed. The statistical tests use fixed
 * seeds, so their outcome repeats from run to run.
 */
#include "core/rng.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <ctime>
#include <numeric>
#include <string>
#include <vector>

#include "core/numeric.h"
#include "session/main_fields.h"
#include "session/run_state.h"
#include "support/recording_plotter.h"
#include "support/test_host.h"
#include "view/graph_state.h"
#include "view/histogram_plot.h"

namespace zarp {
namespace {

// Takes the generator by reference, so the caller's state moves on by n draws. Tests that compare
// two sequences rely on this to continue or to wind back.
std::vector<double> draw(Rng& g, int n) {
    std::vector<double> v(n);
    for (double& x : v) x = g.Uniform();
    return v;
}

// A draw steps the state first and scales it afterwards: 0 * 134775813 + 1 = 1, then 134775813 +
// 1. Exact equality is justified because a 32-bit integer over a power of two has no rounding in a
// double.
TEST(DefaultGenerator, FromZeroYieldsTheFirstTwoStatesOverTwoToThe32) {
    Rng g;
    g.ResetToSeed(0);
    EXPECT_EQ(g.Uniform(), 1.0 / 4294967296.0);
    EXPECT_EQ(g.Uniform(), (134775813.0 + 1.0) / 4294967296.0);
}

TEST(DefaultGenerator, IntegerDrawIsTheUpperHalfOfTheProduct) {
    Rng g;
    g.LcgSeed = 0xFFFFFFFFu;          // next state -134775813 + 1 = 4160191484 (mod 2^32)
    EXPECT_EQ(g.LcgBelow(100), 96u);  // trunc(100 * 4160191484 / 2^32)
    EXPECT_EQ(g.LcgSeed, 4160191484u);
    // The state is below 2^32, so the upper half of 7 * state stays below 7 whatever the state is.
    for (int i = 0; i < 1000; ++i) EXPECT_LT(g.LcgBelow(7), 7u);
}

// The last millisecond of a day gives 24 * 3600 * 1000 - 1 = 86399999, so the date takes no part
// in the seed.
TEST(DefaultGenerator, TimeOfDaySeedIsMillisecondsSinceMidnight) {
    Rng g;
    g.SeedFromTimeOfDay(LocalDateTime{2026, 12, 22, 23, 59, 59, 999});
    EXPECT_EQ(g.LcgSeed, 86399999u);
}

// The published ran2 sequence for idum = -1 (printed there with 6 significant digits).
TEST(Ran2, SeedMinusOneGivesThePublishedSequence) {
    const double expected[] = {0.285381, 0.253358, 0.0934685, 0.608497, 0.903420,
                               0.195873, 0.462954, 0.939021,  0.127216, 0.415931};
    Rng g;
    g.UseRan2 = true;
    g.ResetToSeed(1);  // Idum := -1
    ASSERT_EQ(g.Idum, -1);
    // Six printed digits leave a rounding error of up to 5e-7 on values such as 0.285381, hence a
    // tolerance just above that.
    for (double e : expected) EXPECT_NEAR(g.Uniform(), e, 6e-7);
    EXPECT_GT(g.Idum, 0);  // initialised: the main state is positive
}

// Negating 0 gives no negative Idum, so the initialisation has to accept 0 as well and treat it as
// 1. A main state of 0 would otherwise stay 0 under a purely multiplicative step.
TEST(Ran2, SeedZeroInitialisesAsSeedOne) {
    Rng zero, one;
    zero.UseRan2 = one.UseRan2 = true;
    zero.ResetToSeed(0);
    one.ResetToSeed(1);
    EXPECT_EQ(draw(zero, 200), draw(one, 200));
}

TEST(Ran2, ExtremeSeedsStayInTheUnitInterval) {
    // INT32_MIN has no positive counterpart in int32_t, so a plain negation would overflow; IM1 is
    // the modulus of the main state, where a seed reduces to 0.
    for (int32_t seed : {INT32_MIN, INT32_MAX, -INT32_MAX, Rng::IM1, -Rng::IM1}) {
        Rng g;
        g.UseRan2 = true;
        g.ResetToSeed(seed);
        for (double u : draw(g, 1000)) {
            ASSERT_GE(u, 0.0) << seed;
            ASSERT_LT(u, 1.0) << seed;
        }
    }
}

// Blocks of RAN2 numbers give the numbers and the state of drawing one by one, bit for bit: from a
// fresh seed (initialisation inside the block), across the generators' run-ahead lanes, and on from
// an earlier block.
TEST(Ran2, BlocksEqualNumberByNumberDraws) {
    for (int32_t seed : {1, 0, 20261222, INT32_MAX, -Rng::IM1, -5})
        for (int n : {0, 1, 2, 7, 8, 9, 17, 255, 256, 1000}) {
            Rng one, block;
            one.UseRan2 = block.UseRan2 = true;
            one.ResetToSeed(seed);
            block.ResetToSeed(seed);
            // A reset negates the seed, so -5 gives the positive Idum 5 and no initialisation
            // follows. The 37 draws move the state on before the blocks start.
            if (seed == -5) {  // an initialised generator in mid-stream
                draw(one, 37);
                draw(block, 37);
            }
            std::vector<double> got(static_cast<size_t>(n) + 3);
            block.Ran2Fill(got.data(), n);
            // The second fill starts where the first ended, so a block that leaves the state too
            // far ahead or behind gives wrong numbers here.
            block.Ran2Fill(got.data() + n, 3);
            const std::vector<double> expected = draw(one, n + 3);
            const std::string what = "seed " + std::to_string(seed) + " n " + std::to_string(n);
            // Comparing the bit patterns catches a difference in the last bit and tells 0.0 from
            // -0.0, which == does not.
            for (int i = 0; i < n + 3; ++i)
                ASSERT_EQ(std::bit_cast<uint64_t>(got[i]), std::bit_cast<uint64_t>(expected[i]))
                    << what << " i " << i;
            // Equal numbers do not prove equal state, so the four state members are compared too:
            // later draws depend on them.
            EXPECT_EQ(block.Idum, one.Idum) << what;
            EXPECT_EQ(block.Idum2, one.Idum2) << what;
            EXPECT_EQ(block.Iy, one.Iy) << what;
            EXPECT_EQ(block.Iv, one.Iv) << what;
        }
}

TEST(SeedPolicy, HostsKnowTheUtcTimeOfDay) {
    // The platform's UTC clock against the C library's UTC calendar, read just before it.
    TestHost host;
    const std::time_t before = std::time(nullptr);
    // The qualified name calls Host's own utcNow even if TestHost overrides it, so the real clock
    // is tested and not a fixed test time.
    const LocalDateTime t = host.Host::utcNow();
    std::tm utc{};
    gmtime_r(&before, &utc);
    const long read = (t.hour * 60L + t.minute) * 60 + t.second;
    const long reference = (utc.tm_hour * 60L + utc.tm_min) * 60 + utc.tm_sec;
    // Adding a day before the remainder handles midnight: read 0 against reference 86399 gives (0
    // - 86399 + 86400) % 86400 = 1.
    EXPECT_LE((read - reference + 86400) % 86400, 1);  // at most a second later, also over midnight
    // A smaller time of day means midnight passed between the two reads; the dates then differ
    // rightly and are not compared.
    if (read >= reference) {
        EXPECT_EQ(t.year, utc.tm_year + 1900);
        EXPECT_EQ(t.month, utc.tm_mon + 1);
        EXPECT_EQ(t.day, utc.tm_mday);
    }
    EXPECT_GE(t.millisecond, 0);
    EXPECT_LT(t.millisecond, 1000);
}

TEST(SeedPolicy, StartUpDrawsTheStartSeedFromTheTimeOfDayAndStartsBothGeneratorsFromIt) {
    Rng g;
    // 10:30:15.000 -> state 37815000 -> after one step 1736207929 -> upper half of 1e8 * state.
    const int32_t s = StartupSeed(g, LocalDateTime{2026, 12, 22, 10, 30, 15, 0});
    EXPECT_EQ(s, 40424240);
    EXPECT_EQ(g.LcgSeed, 40424240u);
    // RAN2 is only marked for initialisation here: the negative Idum makes the first draw fill Iv,
    // so Iy and the table are still 0.
    EXPECT_EQ(g.Idum, -40424240);
    EXPECT_EQ(g.Idum2, 123456789);
    EXPECT_EQ(g.Iy, 0);
    for (int32_t v : g.Iv) EXPECT_EQ(v, 0);
}

TEST(SeedPolicy, DefaultStateAboveTwoToThe31IsShownNegativeAndRestoredExactly) {
    Rng g;
    // 0xC0000001 is 3221225473, which as int32_t reads 3221225473 - 2^32 = -1073741823. Resetting
    // to that number converts it back to the same 32 bits, so the sign costs nothing.
    g.LcgSeed = 0xC0000001u;
    const int32_t shown = PrepareRunGenerator(g, false, 0);
    EXPECT_LT(shown, 0);
    const auto run = draw(g, 10);
    g.ResetToSeed(shown);
    EXPECT_EQ(draw(g, 10), run);
}

// A program-wide state with its run bracket, as the simulation commands use it.
class RunSeeds : public ::testing::TestWithParam<bool> {
protected:
    // s is built from host, and members are constructed in the order of declaration, so host has
    // to stay first.
    TestHost host;
    RunState s{host};

    // Follows the order of a program start: draw the seed, then check the generator's box, which
    // restarts the chosen generator from seSeed.
    void SetUp() override {
        s.settings.sim.seSeed = StartupSeed(s.rng, host.now());
        ASSERT_TRUE(setChoice(s, GetParam() ? "cbUseRan2" : "cbRndDefault", 1));
    }
    // Stands for one simulation: BeginRun settles the starting state and shows its seed, and the
    // draws play the part of the events. seSeed still holds the start of this run afterwards.
    std::vector<double> run(int n = 500) {
        BeginRun(s, 0);
        auto v = draw(s.rng, n);
        EndRun(s);
        return v;
    }
    void resetToShownSeed() {  // "Reset to this seed" with what seSeed shows
        // Commits the number as typed text, the way a user's entry arrives. A failing ASSERT
        // leaves only this helper, so the calling test would go on.
        CommitOutcome o = commitField(s, "seSeed", std::to_string(s.settings.sim.seSeed));
        ASSERT_TRUE(o.accepted);
        ASSERT_TRUE(o.message.empty());
    }
};

TEST_P(RunSeeds, TwoRunsAfterResetToThisSeedDrawTheSameSequence) {
    run();  // move away from the start
    resetToShownSeed();
    const auto first = run();
    // The run in between left seSeed at its own start, so this second reset returns to the same
    // point as the first.
    resetToShownSeed();
    EXPECT_EQ(run(), first);
}

TEST_P(RunSeeds, ShownSeedRestoresTheStartOfTheLastRun) {
    run();
    BeginRun(s, 0);
    // The seed has to be read after BeginRun, which replaces the one from the previous run. For
    // RAN2 a single number cannot carry Idum2, Iy and Iv, so the replay below matches only if
    // BeginRun brings those to the state that a reset gives.
    const int32_t shown = s.settings.sim.seSeed;
    const auto second = draw(s.rng, 500);
    EndRun(s);
    if (GetParam()) {
        EXPECT_LT(shown, 0);  // RAN2 shows the negated, positive main state
    }
    resetToShownSeed();
    EXPECT_EQ(run(), second);
    EXPECT_EQ(s.settings.sim.seSeed, shown);
}

TEST_P(RunSeeds, ResetEverySimulationRepeatsEveryRun) {
    // With the menu item on, BeginRun starts from seSeed again, so equal runs need no reset in
    // between. Once it is off, the generator goes on from where the last run stopped and the
    // numbers differ.
    s.settings.menu.Resetrandomseedeverysimulation1 = true;
    const auto first = run();
    EXPECT_EQ(run(), first);
    EXPECT_EQ(run(), first);
    s.settings.menu.Resetrandomseedeverysimulation1 = false;
    EXPECT_NE(run(), first);
}

// Bool() gives false and true, so each RunSeeds test runs once per generator; the lambda turns the
// flag into a readable test name.
INSTANTIATE_TEST_SUITE_P(BothGenerators, RunSeeds, ::testing::Bool(),
                         [](const auto& tc) { return tc.param ? "Ran2" : "Default"; });

TEST(GeneratorChoice, CheckingABoxSelectsItsGeneratorAndRestartsFromTheSeed) {
    TestHost host;
    RunState s(host);
    s.settings.sim.seSeed = 777;
    // Moves the generator off its start, so that Idum = -777 below can come only from a restart by
    // the check box.
    draw(s.rng, 3);
    ASSERT_TRUE(setChoice(s, "cbUseRan2", 1));
    EXPECT_FALSE(s.settings.sim.cbRndDefault);
    EXPECT_TRUE(s.rng.UseRan2);
    EXPECT_EQ(s.rng.Idum, -777);
    Rng fresh;
    fresh.UseRan2 = true;
    fresh.ResetToSeed(777);
    EXPECT_EQ(draw(s.rng, 5), draw(fresh, 5));

    // Clearing the box leaves RAN2 in force although neither box is checked.
    setChoice(s, "cbUseRan2", 0);
    EXPECT_FALSE(s.settings.sim.cbRndDefault);
    EXPECT_FALSE(s.settings.sim.cbUseRan2);
    EXPECT_TRUE(s.rng.UseRan2);

    // seSeed is still 777, so the default generator starts from it again, whatever was drawn
    // meanwhile.
    setChoice(s, "cbRndDefault", 1);
    EXPECT_FALSE(s.rng.UseRan2);
    EXPECT_EQ(s.rng.LcgSeed, 777u);
}

TEST(Gaussian, MeanAndSigmaOverAMillionDraws) {
    // Bounds: 5 standard errors. The mean of n normal deviates has standard error sigma / sqrt(n);
    // the sample standard deviation about sigma / sqrt(2 n).
    constexpr int n = 1000000;
    // With these numbers the mean may be off by 5 * 2.5 / 1000 = 0.0125 and the standard deviation
    // by about 0.0088.
    constexpr double sigma = 2.5, mean = 10.0;
    for (bool ran2 : {false, true}) {
        Rng g;
        g.UseRan2 = ran2;
        g.ResetToSeed(12345);
        double sum = 0, sum2 = 0;
        for (int i = 0; i < n; ++i) {
            const double x = g.Gaussian(sigma, mean);
            sum += x;
            sum2 += x * x;
        }
        const double m = sum / n;
        const double sd = std::sqrt(sum2 / n - m * m);
        EXPECT_NEAR(m, mean, 5 * sigma / std::sqrt(n)) << ran2;
        EXPECT_NEAR(sd, sigma, 5 * sigma / std::sqrt(2.0 * n)) << ran2;
    }
}

TEST(Gaussian, UsesTheFirstOfEachPairAndDiscardsTheSecond) {
    Rng g;
    g.ResetToSeed(4242);
    for (int call = 0; call < 100; ++call) {
        // The copy starts from the state that Gaussian is about to use. Equal LcgSeed afterwards
        // shows that both consumed the same number of draws, rejected pairs included; a Gaussian
        // that kept the second deviate for the next call would draw nothing there and fail.
        Rng copy = g;
        // The reference: pairs (a drawn first), the first accepted pair gives a * sqrt(-2 ln s / s).
        double a, b, s;
        int used = 0;
        // Points outside the unit circle are rejected, and so is s = 0, for which the logarithm
        // and the division have no finite value.
        do {
            a = 2 * copy.Uniform() - 1;
            b = 2 * copy.Uniform() - 1;
            used += 2;
            s = a * a + b * b;
        } while (s >= 1 || s == 0);
        EXPECT_DOUBLE_EQ(g.Gaussian(1.0, 0.0), a * std::sqrt(-2 * std::log(s) / s));
        EXPECT_EQ(g.LcgSeed, copy.LcgSeed) << "draws of call " << call << ": " << used;
    }
}

TEST(GeneratorTests, PhiIsFlatOverItsBins) {
    Rng g;
    g.ResetToSeed(99);
    constexpr int n = 1000000, bins = 100;
    GeneratorHistogram h = PhiHistogram(g, n, bins);
    ASSERT_EQ(h.x.size(), 100u);
    // 100 bins over 360 degrees are 3.6 wide and x holds their centres, from 1.8 to 358.2.
    EXPECT_DOUBLE_EQ(h.x[0], 1.8);
    EXPECT_DOUBLE_EQ(h.x[99], 358.2);
    // The counts add up to n exactly, so no draw fell outside the bins.
    EXPECT_EQ(std::accumulate(h.y.begin(), h.y.end(), 0.0), n);
    // Binomial counts: each bin within 5 standard deviations of n / bins.
    const double p = 1.0 / bins, sd = std::sqrt(n * p * (1 - p));
    double top = 0;
    for (double c : h.y) {
        EXPECT_NEAR(c, n * p, 5 * sd);
        top = std::max(top, c);
    }
    // The axis ends about a tenth above the highest bin, rounded first in steps of five counts: a
    // top of 10240 gives 2048 * 5.5 = 11264.
    EXPECT_EQ(h.ymax, std::nearbyint(top * 0.2) * 5.5);
    EXPECT_EQ(h.kind, "Phi");
    EXPECT_EQ(h.xCaption, "Phi, degrees");
    EXPECT_EQ(h.yCaption, "Number of realizations");
    EXPECT_EQ(h.xmin, 0);
    EXPECT_EQ(h.xmax, 360);
}

TEST(GeneratorTests, ThetaFollowsTheIsotropicHemisphere) {
    Rng g;
    g.UseRan2 = true;
    g.ResetToSeed(5);
    constexpr int n = 1000000, bins = 90;
    GeneratorHistogram h = ThetaHistogram(g, n, bins);
    EXPECT_EQ(std::accumulate(h.y.begin(), h.y.end(), 0.0), n);
    const double rad = kPi / 180;
    double top = 0;
    for (int i = 0; i < bins; ++i) {
        // cos(theta) is uniform: bin i holds the share cos(i) - cos(i + 1) (degrees).
        const double p = std::cos(i * rad) - std::cos((i + 1) * rad);
        // The first bin expects only about 152 of the million counts and the last about 17452, so
        // the bound is worked out bin by bin.
        EXPECT_NEAR(h.y[i], n * p, 5 * std::sqrt(n * p * (1 - p)) + 1) << i;
        top = std::max(top, h.y[i]);
    }
    EXPECT_DOUBLE_EQ(h.x[0], 0.5);
    EXPECT_EQ(h.ymax, top);
    EXPECT_EQ(h.kind, "Theta");
    EXPECT_EQ(h.xCaption, "Theta, degrees");
    EXPECT_EQ(h.xmax, 90);
}

TEST(GeneratorTests, ZeroUniformCountsInTheTopThetaBin) {
    Rng g;
    // Find the state whose successor is 0: s * 134775813 + 1 = 0 (mod 2^32).
    uint32_t inv = 1;
    // The multiplier is odd, so 1 is its inverse modulo 2. Each step doubles the number of correct
    // low bits, 1, 2, 4, 8, 16, 32, so five steps suffice; unsigned overflow does the reduction.
    for (int i = 0; i < 5; ++i) inv *= 2 - Rng::kLcgMultiplier * inv;  // Newton: inverse mod 2^32
    g.LcgSeed = (0u - 1u) * inv;
    GeneratorHistogram h = ThetaHistogram(g, 1, 10);
    EXPECT_EQ(h.y[9], 1);  // u = 0 -> 1e-9 -> theta 90 degrees, kept in the last bin
}

// Records what a graph window was asked to draw.
TEST(GeneratorTests, HistogramGoesToTheGraphWindowWithItsKindLimitsAndCaptions) {
    GraphState graph;
    Rng g;
    GeneratorHistogram h = ThetaHistogram(g, 1000, 45);
    EXPECT_FALSE(PlotHistogram(graph, h));  // no graph window: nothing to draw into
    RecordingPlotter p;
    graph.plotter = &p;
    ASSERT_TRUE(PlotHistogram(graph, h));
    EXPECT_EQ(graph.GraphKind, "Theta");
    EXPECT_EQ(p.n, 45);
    EXPECT_EQ(p.x, h.x);
    EXPECT_EQ(p.y, h.y);
    EXPECT_EQ(p.xmax, 90);
    EXPECT_EQ(p.ymax, h.ymax);
    EXPECT_EQ(p.xCaption, "Theta, degrees");
    EXPECT_EQ(p.yCaption, "Number of realizations");
    EXPECT_TRUE(p.visible);
}

// One row of the table: the text typed into a field, the text it must hold after the commit, and
// the message that goes with it.
struct FieldCase {
    const char* field;
    const char* typed;
    const char* shown;
    const char* message;  // empty: none
};

class MiscFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(MiscFields, CommitGivesTextAndMessage) {
    const FieldCase& c = GetParam();
    TestHost host;
    RunState s(host);
    CommitOutcome o = commitField(s, c.field, c.typed);
    ASSERT_TRUE(o.known);
    EXPECT_EQ(o.text, c.shown);
    EXPECT_EQ(o.message, c.message);
    // Reads the field back from the state, so the outcome cannot report a text that was not
    // stored.
    EXPECT_EQ(fieldText(s, c.field), c.shown);
}

// A whole number out of range is moved to the nearest limit without a message, such as 20000 to
// 10000 bins. Text that is no whole number brings a message and a fixed value: "1e6" is refused
// and becomes 1000000 by that reset, not by being read.
INSTANTIATE_TEST_SUITE_P(
    Table, MiscFields,
    ::testing::Values(
        FieldCase{"seNRP", "5000", "5000", ""}, FieldCase{"seNRP", "0", "1", ""},
        FieldCase{"seNRP", "-7", "1", ""},
        FieldCase{"seNRP", "1e6", "1000000", "Invalid input in Number of events. Resetting to 1000000"},
        FieldCase{"seNumBins", "250", "250", ""}, FieldCase{"seNumBins", "0", "1", ""},
        FieldCase{"seNumBins", "20000", "10000", ""},
        FieldCase{"seNumBins", "abc", "100",
                  "Invalid input in Number of bins (Random gen test). Resetting to 100"},
        FieldCase{"seSeed", "-42", "-42", ""}, FieldCase{"seSeed", "0", "0", ""},
        FieldCase{"seSeed", "1.5", "1", "Invalid input in Number of bins (Random gen test). Setting to 1"}),
    [](const auto& tc) { return std::string(tc.param.field) + "_" + std::to_string(tc.index); });

TEST(MiscFields, ValidSeedRestartsTheGeneratorsAndABadOneDoesNot) {
    TestHost host;
    RunState s(host);
    commitField(s, "seSeed", "314");
    EXPECT_EQ(s.rng.LcgSeed, 314u);
    EXPECT_EQ(s.rng.Idum, -314);
    draw(s.rng, 4);
    // The refused text changes the shown seed to 1, yet the state must stay where the four draws
    // left it.
    const uint32_t moved = s.rng.LcgSeed;
    commitField(s, "seSeed", "x");
    EXPECT_EQ(s.settings.sim.seSeed, 1);
    EXPECT_EQ(s.rng.LcgSeed, moved);
}

}  // namespace
}  // namespace zarp
