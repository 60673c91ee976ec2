// Gain estimation on hand-built flood sets whose events sit exactly where the symmetry of the PMs
// holds, so that every relation is exact and the known gains come back to rounding.

#include "processing/gain_estimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

constexpr double kStep = 10000.0;

// Light of a point at distance d from a PM centre: steep, so that an event in front of a PM is the
// brightest one that PM sees.
double light(double d) {
    return 1000.0 * std::exp(-d / 3000.0);
}

struct FloodFixture : ::testing::Test {
    TestHost host;
    TempDir dir;
    EventSet set;
    PmArray pm;
    ExpDataSettings exp;
    FilterSettings filters;
    GainSettings g;
    GainMarks marks;
    std::vector<TOneEvent> processed;
    std::vector<double> truth = std::vector<double>(kMaxPms + 1, 1.0);
    std::string lines;
    int events = 0;
    int symmetry = 1;
    bool reconstructedEnergy = false;

    void place(std::initializer_list<std::pair<double, double>> centres) {
        pm.Count = 0;
        for (auto [x, y] : centres) {
            ++pm.Count;
            pm.X[pm.Count] = x;
            pm.Y[pm.Count] = y;
            pm.Active[pm.Count] = true;
        }
    }
    // An event at (x, y) of `amp` times the unit light, seen through the true gains.
    void event(double x, double y, double amp = 1.0, double energy = 1.0) {
        for (int i = 1; i <= pm.Count; ++i) {
            char b[40];
            std::snprintf(b, sizeof b, "%.17g ",
                          amp * truth[i] * light(std::hypot(x - pm.X[i], y - pm.Y[i])));
            lines += b;
        }
        ++events;
        processed.emplace_back(events, x, y, energy, 0.0, 0.0);
        lines += "\r\n";
    }
    GainResult run() {
        dir.write("flood.dat", "signals\r\n" + lines);
        set.FileName = (dir.path() / "flood.dat").string();
        set.HeaderLines = 1;
        set.EventCount = events;
        GainInputs in{set,       pm,   exp,   filters, g,        marks,
                      processed, true, false, kStep,   symmetry, reconstructedEnergy};
        return EstimateGains(in, host);
    }
    void expectGains(const GainResult& r, double tol = 1e-9) {
        ASSERT_EQ(r.outcome, GainOutcome::Done) << r.log;
        double largest = 0;
        for (int i = 1; i <= pm.Count; ++i)
            if (pm.Active[i]) largest = std::max(largest, truth[i]);
        for (int i = 1; i <= pm.Count; ++i)
            EXPECT_NEAR(r.gains[i], pm.Active[i] ? truth[i] / largest : 1.0, tol) << "PM " << i << "\n"
                                                                                  << r.log;
    }
};

// ---- the cut-offs of all PMs ------------------------------------------------------------------

TEST_F(FloodFixture, CutOffsOfAllPmsAreTheGainsOfTheLargest) {
    place({{0, 0}, {kStep, 0}, {0, kStep}, {kStep, kStep}});
    pm.Active[4] = false;
    pm.EstimatedGain[4] = 0.7;  // a PM that is not active keeps what it had
    pm.CutOff[1] = 100, pm.CutOff[2] = 200, pm.CutOff[3] = 400, pm.CutOff[4] = 5000;
    exp.cbEnableCutOffs = true;
    g.cbUseAllCutOffs = true;
    const GainResult r = run();
    ASSERT_EQ(r.outcome, GainOutcome::Done);
    EXPECT_DOUBLE_EQ(r.gains[1], 0.25);
    EXPECT_DOUBLE_EQ(r.gains[2], 0.5);
    EXPECT_DOUBLE_EQ(r.gains[3], 1.0);
    EXPECT_DOUBLE_EQ(r.gains[4], 0.7);
    EXPECT_EQ(r.log, "Gains set to: 0.25\t0.5\t1\t0.7\n");
}

TEST_F(FloodFixture, CutOffsOfAllPmsNeedTheCutOffsOn) {
    place({{0, 0}, {kStep, 0}});
    g.cbUseAllCutOffs = true;
    EXPECT_EQ(run().outcome, GainOutcome::NeedCutOffs);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Individual Cut-Offs for PMTs have to be set and activated!"});
}

TEST_F(FloodFixture, AllZeroCutOffsEndTheCommand) {
    place({{0, 0}, {kStep, 0}});
    pm.CutOff[1] = pm.CutOff[2] = 0;
    exp.cbEnableCutOffs = true;
    g.cbUseAllCutOffs = true;
    EXPECT_THROW(run(), CommandAbandoned);
    EXPECT_EQ(host.messages.back(), "Error in cut-off to gain factors conversion. Please report the bug!");
}

TEST_F(FloodFixture, AverageOfTheLargestSignalsGivesTheGainsAndWarnsOnFewEvents) {
    place({{0, 0}, {kStep, 0}});
    truth[1] = 0.6, truth[2] = 1.2;
    for (int e = 0; e < 300; ++e) event(e % 2 ? 0 : kStep, 0, 1.0 + (e / 2) / 150.0);
    g.cbUseAllCutOffs = g.cbUseStatisticsOfAll = true;
    // 1 % of 300: round(299 x 0.01) + 1 = 4 events, fewer than 5.
    const GainResult r = run();
    EXPECT_NEAR(r.gains[1], 0.5, 1e-12);
    EXPECT_NEAR(r.gains[2], 1.0, 1e-12);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"Warning! Only 4 events were averaged to evaluate gain of PMT# 1",
                                        "Warning! Only 4 events were averaged to evaluate gain of PMT# 2"}));
}

TEST(TopFractionMean, TakesRoundedShareOfTheLargestValues) {
    struct Case {
        std::vector<double> values;
        double percent;
        int count;
        double mean;
    };
    const Case cases[] = {
        {{1, 5, 3, 2}, 1, 1, 5},          // round(3 x 0.01) + 1 = 1
        {{1, 5, 3, 2}, 50, 3, 10.0 / 3},  // round(1.5) + 1 = 3 (half to even)
        {{1, 5, 3, 2}, 100, 4, 2.75},    {{7}, 100, 1, 7}, {{}, 10, 0, 0},
    };
    for (const Case& c : cases) {
        int count = -1;
        EXPECT_DOUBLE_EQ(topFractionMean(c.values, c.percent, count), c.mean);
        EXPECT_EQ(count, c.count);
    }
}

// ---- the messages that stop before anything is computed ---------------------------------------

TEST_F(FloodFixture, MessagesThatStopTheEstimation) {
    place({{0, 0}, {kStep, 0}});
    event(0, 0);
    EXPECT_EQ(run().outcome, GainOutcome::NoScenario);
    EXPECT_EQ(host.messages.back(), "No option is selected: Please choose a method");

    g.cbUseQuartets = true;
    reconstructedEnergy = true;
    processed.clear();
    EXPECT_EQ(run().outcome, GainOutcome::Stopped);
    EXPECT_EQ(host.messages.back(), "No data: click \"Process data\" button");

    reconstructedEnergy = false;
    symmetry = 0;
    EXPECT_EQ(run().outcome, GainOutcome::Stopped);
    EXPECT_EQ(host.messages.back(), "Failed to understand array geometry!");

    g.cbUseQuartets = false;
    g.cbUsePartCutOffs = true;
    EXPECT_EQ(run().outcome, GainOutcome::NeedCutOffs);
    EXPECT_EQ(host.messages.back(), "Individual Cut-Offs for PMTs have to be set and activated!");
}

// ---- sets of four PMs -------------------------------------------------------------------------

TEST_F(FloodFixture, SquareSetGivesItsGains) {
    place({{0, 0}, {kStep, 0}, {kStep, kStep}, {0, kStep}});
    truth[1] = 1.0, truth[2] = 0.8, truth[3] = 1.25, truth[4] = 0.9;
    for (int e = 0; e < 50; ++e) event(kStep / 2, kStep / 2, 0.5 + e / 50.0);
    g.cbUseQuartets = true;
    const GainResult r = run();
    expectGains(r);
    EXPECT_NE(r.log.find("Quartet (square type): 1 2 3 4 Have relative gaines: "), std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("Estimated gains: "), std::string::npos);
    EXPECT_TRUE(host.messages.empty());
    // Four selections in 2 x 2 dots and the set's events in 3 x 3 blue ones.
    ASSERT_FALSE(r.dots.empty());
    EXPECT_EQ(r.dots.back().colour, GainDotColour::Blue);
    EXPECT_EQ(r.dots.back().size, 3);
    // At the centre of the four PMs weighted by their signals, which carry the gains.
    const double sum = 1.0 + 0.8 + 1.25 + 0.9;
    EXPECT_NEAR(r.dots.back().x, kStep * (0.8 + 1.25) / sum, 1e-6);
    EXPECT_NEAR(r.dots.back().y, kStep * (1.25 + 0.9) / sum, 1e-6);
}

TEST_F(FloodFixture, RhombusSetRelatesThePmsOnEachDiagonal) {
    const double h = kStep * std::sqrt(3.0) / 2;
    // P1 and P3 on the long diagonal, P2 and P4 on the short one.
    place({{0, 0}, {kStep, 0}, {1.5 * kStep, h}, {0.5 * kStep, h}});
    truth[1] = 1.0, truth[2] = 0.7, truth[3] = 1.2, truth[4] = 0.9;
    for (int e = 0; e < 40; ++e) event(0.75 * kStep, h / 2, 1.0 + e / 40.0);
    g.cbUseQuartets = true;
    g.cbOnlyUserDefinedQuartets = true;
    marks.sets = {{1, 2, 3, 4}};
    symmetry = 2;
    const GainResult r = run();
    ASSERT_EQ(r.outcome, GainOutcome::Done) << r.log;
    EXPECT_NE(r.log.find("Quartet (cross): 1 2 3 4 Gain ratios: 1/3 is "), std::string::npos) << r.log;
    // A cross set fixes the ratio on each diagonal only: P1 is the reference, so P3 follows from it;
    // the ratio of P2 to P4 is in the log (signals over the largest of the four: P4's).
    EXPECT_NEAR(r.gains[3] / r.gains[1], 1.2, 1e-9);
    EXPECT_NE(r.log.find(";   and 2/4 is 0.778/1\n"), std::string::npos) << r.log;
}

TEST(GeneratedSets, SquaresOnASquareArrayAndRhombiOnAHexagonalOne) {
    auto dist = [](const PmArray& pm, int a, int b) {
        return std::hypot(pm.X[a] - pm.X[b], pm.Y[a] - pm.Y[b]);
    };
    // 3 x 3 square array: four unit squares.
    PmArray sq;
    sq.Count = 9;
    for (int i = 0; i < 9; ++i) {
        sq.X[i + 1] = (i % 3) * kStep;
        sq.Y[i + 1] = (i / 3) * kStep;
        sq.Active[i + 1] = true;
    }
    auto s = generatedSets(sq, kStep, 1, 10);
    ASSERT_EQ(s.size(), 4u);
    for (const auto& p : s) EXPECT_NEAR(dist(sq, p[0], p[2]), dist(sq, p[1], p[3]), 1e-6);
    sq.Active[5] = false;  // the centre is in every square
    EXPECT_TRUE(generatedSets(sq, kStep, 1, 10).empty());

    // Seven PMs in a hexagon: six rhombi, two triangles each; three of them hold PM 7.
    PmArray hex;
    hex.Count = 7;
    hex.Active[1] = true;
    for (int k = 0; k < 6; ++k) {
        hex.X[k + 2] = kStep * std::cos(k * M_PI / 3 + 0.5);  // rows need not run along X
        hex.Y[k + 2] = kStep * std::sin(k * M_PI / 3 + 0.5);
        hex.Active[k + 2] = true;
    }
    auto h = generatedSets(hex, kStep, 2, 10);
    ASSERT_EQ(h.size(), 6u);
    for (const auto& p : h) {
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(dist(hex, p[k], p[(k + 1) % 4]), kStep, 1e-6);
        EXPECT_NEAR(dist(hex, p[0], p[2]), kStep * std::sqrt(3.0), 1e-6);
        EXPECT_NEAR(dist(hex, p[1], p[3]), kStep, 1e-6);
    }
    hex.Active[7] = false;
    h = generatedSets(hex, kStep, 2, 10);
    EXPECT_EQ(h.size(), 3u);
    for (const auto& p : h)
        for (int k : p) EXPECT_NE(k, 7);
    EXPECT_TRUE(generatedSets(hex, kStep, 0, 10).empty());
}

TEST_F(FloodFixture, MarkedUnitSquareIsASquareSet) {
    // A unit square with an extra PM: one square set and one rhombus whose diagonals differ.
    place({{0, 0}, {kStep, 0}, {kStep, kStep}, {0, kStep}});
    for (int e = 0; e < 10; ++e) event(kStep / 2, kStep / 2);
    g.cbUseQuartets = g.cbOnlyUserDefinedQuartets = true;
    marks.sets = {{1, 2, 3, 4}};
    EXPECT_NE(run().log.find("Quartet (square type)"), std::string::npos);
}

TEST_F(FloodFixture, SquareSetOfDarkEventsStopsTheEstimation) {
    place({{0, 0}, {kStep, 0}, {kStep, kStep}, {0, kStep}});
    lines = "0 0 0 0\r\n0 -1 0 0\r\n";  // a negative signal counts as 0
    events = 2;
    g.cbUseQuartets = true;
    EXPECT_EQ(run().outcome, GainOutcome::Stopped);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Error: sum of gains for one quartet=0!"});
}

TEST_F(FloodFixture, SetWithoutEventsInItsZonesIsLeftOut) {
    place({{0, 0}, {kStep, 0}, {kStep, kStep}, {0, kStep}});
    event(kStep / 2, kStep / 2);
    g.cbUseQuartets = g.cbOnlyUserDefinedQuartets = true;
    marks.sets = {{1, 2, 3, 4}};
    // Zones from 0 to the cut-off: every signal lies above the cut-off of 1.
    for (int i = 1; i <= 4; ++i) pm.CutOff[i] = 1;
    const GainResult r = run();
    EXPECT_EQ(host.messages, std::vector<std::string>{
                                 "No events found in the requested range. Try to soften the requirements"});
    EXPECT_EQ(r.outcome, GainOutcome::Done);  // the other relations still hold: all 1
    EXPECT_EQ(r.log.find("Quartet"), std::string::npos);
}

// ---- central PMs --------------------------------------------------------------------------------

struct CentralFixture : FloodFixture {
    void SetUp() override {
        place({{0, 0}});
        for (int k = 0; k < 6; ++k) {
            ++pm.Count;
            pm.X[pm.Count] = kStep * std::cos(k * M_PI / 3);
            pm.Y[pm.Count] = kStep * std::sin(k * M_PI / 3);
            pm.Active[pm.Count] = true;
        }
        const double t[] = {0, 1.0, 0.75, 1.1, 0.95, 1.3, 0.8, 1.05};
        for (int i = 1; i <= 7; ++i) truth[i] = t[i];
        symmetry = 2;
        exp.cbEnableCutOffs = true;
        // The largest signal each PM can give: its gain times the light in front of it.
        for (int i = 1; i <= 7; ++i) pm.CutOff[i] = 2.0 * truth[i] * light(0);
        g.cbUsePartCutOffs = true;
        g.eFractionForPartial.value = 10;
    }
};

TEST_F(CentralFixture, RingPmsMarkedCentralGiveTheGains) {
    // Events in front of each ring PM: the centre and the two ring PMs beside it are one step away.
    for (int c = 2; c <= 7; ++c)
        for (int e = 0; e < 20; ++e) event(pm.X[c], pm.Y[c], 1.0 + e / 100.0);
    for (int c = 2; c <= 7; ++c) marks.central[c] = CentralMark::Central;
    const GainResult r = run();
    expectGains(r);
    EXPECT_NE(r.log.find("Linking central PMTs: 2 to 3"), std::string::npos) << r.log;
    EXPECT_NE(
        r.log.find("Obtaining relative gains for PMTs around 2 and including: 1 3 7 -> Relative gains are: "),
        std::string::npos)
        << r.log;
    // 120 events, 10 %: round(11.9) + 1 = 13 kept per central PM, each drawn.
    EXPECT_EQ(r.dots.size(), 6u * 13u);
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
}

TEST_F(CentralFixture, CentralPmWithItsRingAndTheLinksGiveTheGains) {
    // The centre PM marked central too: its ring relations join those of the ring PMs.
    for (int c = 1; c <= 7; ++c)
        for (int e = 0; e < 20; ++e) event(pm.X[c], pm.Y[c], 1.0 + e / 100.0);
    for (int c = 1; c <= 7; ++c) marks.central[c] = CentralMark::Central;
    g.eFractionForPartial.value = 5;
    g.cbSecondReplaceCutOffByStat = true;
    g.eFractionForAll.value = 5;
    exp.cbEnableCutOffs = false;
    const GainResult r = run();
    expectGains(r);
    EXPECT_NE(r.log.find("around 1 and including: 2 3 4 5 6 7 ->"), std::string::npos) << r.log;
}

TEST_F(CentralFixture, CentralPmWithASingleNeighbourAddsNoRows) {
    for (int e = 0; e < 20; ++e) event(pm.X[2], pm.Y[2]);
    pm.Active[1] = pm.Active[3] = false;  // PM 2 keeps one active neighbour, PM 7
    marks.central[2] = CentralMark::Central;
    const GainResult r = run();
    ASSERT_EQ(r.outcome, GainOutcome::Done);
    EXPECT_EQ(r.log.find("Obtaining"), std::string::npos) << r.log;
    EXPECT_EQ(r.gains[1], 1.0);  // inactive: pinned to 1
    EXPECT_EQ(r.gains[3], 1.0);
}

}  // namespace
}  // namespace zarp
