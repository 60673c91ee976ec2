/*
 * Checks the path from the calculator fields to the photons an event emits. Committing a field, or
 * taking the suggested photons per electron, re-estimates the yield, and AcceptYield copies it
 * within limits to the simulation setting iNE. Smearing multiplies that number by a random factor
 * for an event, and ElectronLight spreads it over the electrons, carrying fractions along.
 * RunState links the steps: the calls change its settings and can clear SingleResultShown when
 * shown results no longer apply. The statistical tests use fixed seeds and bounds given in
 * standard errors, so they repeat exactly.
 */
#include "physics/photon_yield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "session/calc_fields.h"
#include "session/yield_commands.h"
#include "support/test_host.h"

namespace zarp {
namespace {

class PhotonYield : public ::testing::Test {
protected:
    // Must stay above s: members are constructed in declaration order, and s is built from host.
    TestHost host;
    RunState s{host};
};

TEST_F(PhotonYield, EstimateAndAcceptWithTheDefaults) {
    EXPECT_FALSE(s.settings.calc.Button1Enabled);
    EstimateYield(s);
    // 764000 / 33.4 x 70 x 1 x 0.19 = 304227.54...
    EXPECT_EQ(s.settings.calc.eResult, "304228");
    EXPECT_TRUE(s.settings.calc.Button1Enabled);
    s.flags.SingleResultShown = true;
    AcceptYield(s);
    EXPECT_EQ(s.settings.sim.iNE, 304228);
    EXPECT_FALSE(s.flags.SingleResultShown);  // a new yield makes the results stale
    EXPECT_DOUBLE_EQ(s.settings.calc.PrimaryElectrons, 764000 / 33.4);
    // Derived from the rounded 304228 that was accepted, not from the unrounded estimate, so that
    // electrons times photons per electron gives back iNE.
    EXPECT_DOUBLE_EQ(s.settings.calc.PhotonsPerElectron, 304228 / (764000 / 33.4));
}

// 1e12 / 33.4 x 70 x 0.19 is about 3.98e11. The estimate is shown in full and only the accepted
// value is limited.
TEST_F(PhotonYield, AcceptKeepsTheYieldInTheRangeOfPhotonsPerNeutron) {
    commitCalcField(s, "Edit3", "1e12");
    ASSERT_EQ(s.settings.calc.eResult, "398203592814");
    AcceptYield(s);
    EXPECT_EQ(s.settings.sim.iNE, kMaxPhotonsPerNeutron);
}

// Without an estimate there is nothing to copy, so iNE keeps its default of 250000.
TEST_F(PhotonYield, AcceptBeforeAnyEstimateChangesNothing) {
    AcceptYield(s);
    EXPECT_EQ(s.settings.sim.iNE, 250000);
}

// One commit: the text typed into a field, the text it must show afterwards, and the message. A
// non-empty message means that the input was refused and the field reset.
struct CalcCase {
    const char* field;
    const char* typed;
    const char* shown;
    const char* message;  // empty: accepted
};

class CalcFields : public PhotonYield, public ::testing::WithParamInterface<CalcCase> {};

TEST_P(CalcFields, CommitShowsTheStatedTextAndMessage) {
    const CalcCase& c = GetParam();
    s.flags.EditPending = true;
    CommitOutcome o = commitCalcField(s, c.field, c.typed);
    ASSERT_TRUE(o.known);
    EXPECT_EQ(o.text, c.shown);
    EXPECT_EQ(calcFieldText(s, c.field), c.shown);
    EXPECT_EQ(o.message, c.message);
    // The first character of the message is zero only for an empty string, so this reads as "reset
    // exactly when there is a message".
    EXPECT_EQ(o.reset, *c.message != 0);
    EXPECT_FALSE(s.flags.EditPending);
}

// The fields get accepted input, text that is not a number, and numbers out of range. A refused
// value is replaced by a stated one, not by the previous one: iPhEl goes to 0.1 although it
// started at 0.19. The index in the test name keeps names unique, since fields repeat.
INSTANTIATE_TEST_SUITE_P(
    Table, CalcFields,
    ::testing::Values(
        CalcCase{"Edit3", "500000", "500000", ""},
        CalcCase{"Edit3", "5e5x", "764000", "Invalid Energy per neutron. Setting to 764000"},
        CalcCase{"Edit3", "0", "764000", "Energy per neutron should be greater than 0. Setting to 764000"},
        CalcCase{"iW", "30", "30", ""},
        CalcCase{"iW", "", "33.4", "Invalid energy per ion pair. Setting to 33.4"},
        CalcCase{"iW", "-1", "33.4", "Energy per ion pair should be greater than 0. Setting to 33.4"},
        CalcCase{"iGain", "100", "100", ""},
        CalcCase{"iGain", "1,5", "70", "Invalid Charge gain. Setting to 70"},
        CalcCase{"iGain", "0", "70", "Charge gain should be greater than 0. Setting to 70"},
        CalcCase{"eCollectionFactor", "1", "1", ""}, CalcCase{"eCollectionFactor", "0.5", "0.5", ""},
        CalcCase{"eCollectionFactor", "abc", "1", "Invalid input in ph/el. Setting to 1"},
        CalcCase{"eCollectionFactor", "1.5", "1",
                 "Collection factor should be greater than 0 and less_or_equal to 1. Setting to 1"},
        CalcCase{"eCollectionFactor", "0", "1",
                 "Collection factor should be greater than 0 and less_or_equal to 1. Setting to 1"},
        CalcCase{"iPhEl", "0.25", "0.25", ""},
        CalcCase{"iPhEl", ".", "0.1", "Invalid input in ph/el. Setting to 0.1"},
        CalcCase{"iPhEl", "-0.2", "0.1", "ph/el value should be greater than 0. Setting to 0.1"},
        CalcCase{"eSmearingPercent", "10", "10", ""},
        CalcCase{"eSmearingPercent", "1e", "18.6", "Invalid Smearing. Setting to 18.6"},
        CalcCase{"eSmearingPercent", "0", "18.6", "Smearing should be greater than 0. Setting to 18.6"}),
    [](const auto& tc) { return std::string(tc.param.field) + "_" + std::to_string(tc.index); });

TEST_F(PhotonYield, EveryCommitReestimatesTheYield) {
    commitCalcField(s, "iGain", "140");
    EXPECT_EQ(s.settings.calc.eResult, "608455");  // 2 x 304227.54...
    commitCalcField(s, "eCollectionFactor", "0.5");
    EXPECT_EQ(s.settings.calc.eResult, "304228");
    // The collection factor scales the primary electrons themselves, not just the yield: 22874.25
    // x 0.5 = 11437.1.
    EXPECT_DOUBLE_EQ(s.settings.calc.PrimaryElectrons, 764000 / 33.4 * 0.5);
}

// With smearing off, a new width cannot alter the results on display, so they stay valid.
// AcceptYield differs: it clears them with smearing off too.
TEST_F(PhotonYield, CommitMarksResultsStaleOnlyWhenSmearingIsOn) {
    s.flags.SingleResultShown = true;
    commitCalcField(s, "eSmearingPercent", "10");
    EXPECT_TRUE(s.flags.SingleResultShown);
    s.settings.sim.cbApplySmearingMain = true;
    commitCalcField(s, "eSmearingPercent", "12");
    EXPECT_FALSE(s.flags.SingleResultShown);
}

// A change is judged by the shown text, not by the number or by whether a reset took place. The
// start-up flag holds back only the clearing of results; the new value is still stored.
TEST_F(PhotonYield, AResetIsAChangeOnlyWhenTheFieldShowedSomethingElse) {
    s.settings.sim.cbApplySmearingMain = true;
    s.flags.SingleResultShown = true;
    CommitOutcome o = commitCalcField(s, "Edit3", "x");  // already the stated 764000
    EXPECT_TRUE(o.reset);
    EXPECT_FALSE(o.changed);
    EXPECT_TRUE(s.flags.SingleResultShown);
    o = commitCalcField(s, "iW", "-3");  // "33.40" becomes "33.4": same value, other text
    EXPECT_TRUE(o.changed);
    EXPECT_FALSE(s.flags.SingleResultShown);
    EXPECT_EQ(s.settings.calc.iW.text, "33.4");

    s.flags.SingleResultShown = true;
    s.flags.StartingUp = true;
    commitCalcField(s, "iGain", "90");
    EXPECT_TRUE(s.flags.SingleResultShown);  // never during start-up
    EXPECT_DOUBLE_EQ(s.settings.calc.iGain.value, 90.0);
    s.flags.StartingUp = false;

    EXPECT_FALSE(commitCalcField(s, "iNE", "5").known);  // a main-window field
    EXPECT_EQ(calcFieldText(s, "iNE"), "");
}

// The texts are committed in the order Edit3, iW, iGain, eCollectionFactor, iPhEl,
// eSmearingPercent. A refused one does not stop the others, so six outcomes come back and
// commits[3] belongs to the collection factor of 2.
TEST_F(PhotonYield, CloseIsRefusedWhileAFieldNeedsAReset) {
    CalcCloseOutcome bad = commitCalcFieldsForClose(s, {"764000", "33.40", "70", "2", "0.19", "18.6"});
    EXPECT_FALSE(bad.mayClose);
    ASSERT_EQ(bad.commits.size(), 6u);
    EXPECT_EQ(bad.commits[3].message,
              "Collection factor should be greater than 0 and less_or_equal to 1. Setting to 1");
    EXPECT_EQ(s.settings.calc.eCollectionFactor.text, "1");
    // The next request, with the corrected text, may close.
    EXPECT_TRUE(commitCalcFieldsForClose(s, {"764000", "33.40", "70", "1", "0.19", "18.6"}).mayClose);
}

struct SuggestCase {
    double gain, pressure;
    const char* phEl;     // iPhEl afterwards
    const char* message;  // empty: none
};

class Suggest : public PhotonYield, public ::testing::WithParamInterface<SuggestCase> {};

TEST_P(Suggest, PhotonsPerElectronFromGainAndPressure) {
    const SuggestCase& c = GetParam();
    // The texts "g" and "p" are not numbers, so the suggestion can only come from the value part.
    s.settings.calc.iGain = TextValue{"g", c.gain};
    s.settings.det.iCF4P = TextValue{"p", c.pressure};
    SuggestPhEl(s);
    EXPECT_EQ(s.settings.calc.iPhEl.text, c.phEl);
    EXPECT_EQ(host.lastMessage(), c.message);
}

// Between whole pressures the data are interpolated linearly and the result is shown with three
// significant digits. Above 5 bar the 5-bar value is used with a warning; below the range of
// pressure or gain the field keeps its 0.19.
INSTANTIATE_TEST_SUITE_P(Table, Suggest,
                         ::testing::Values(
                             // Mean of the 1-bar (0.072862) and 2-bar (0.125725) values at G = 70.
                             SuggestCase{70, 1.5, "0.0993", ""}, SuggestCase{70, 1, "0.0729", ""},
                             SuggestCase{70, 2.25, "0.134", ""},  // 0.125725 + (0.158138 - 0.125725) / 4
                             SuggestCase{70, 4.5, "0.189", ""}, SuggestCase{70, 5, "0.195", ""},
                             SuggestCase{70, 7, "0.195",
                                         "CF4 pressure is greater than 5 bar. Using 5 bar data!"},
                             SuggestCase{70, 0.5, "0.19", "Too small CF4 pressure. No data!"},
                             SuggestCase{9.5, 1.5, "0.19", "Too small gain. No data!"}),
                         [](const auto& tc) { return "Case" + std::to_string(tc.index); });

// The rounded 0.0993 goes into the estimate, so the screen agrees with itself. The unrounded mean
// 0.0992935 would give about 158988.5, some ten photons fewer.
TEST_F(PhotonYield, SuggestedValueIsUsedAsShown) {
    s.settings.det.iCF4P = TextValue{"1.5", 1.5};
    SuggestPhEl(s);
    EXPECT_EQ(s.settings.calc.iPhEl.value, 0.0993);
    EXPECT_EQ(s.settings.calc.eResult, "158999");  // round(764000 / 33.4 x 70 x 0.0993)
}

TEST_F(PhotonYield, SuggestedSmearingIs3Point1PercentPerBar) {
    s.settings.det.iCF4P = TextValue{"2", 2.0};
    SuggestSmearing(s);
    EXPECT_EQ(s.settings.calc.eSmearingPercent.text, "6.2");
    EXPECT_DOUBLE_EQ(s.settings.calc.eSmearingPercent.value, 6.2);
}

// With smearing off the factor is exactly 1 and the seed stays at 7, so the random sequence of a
// run is not shifted by a draw that is not needed.
TEST(Smearing, OffGivesExactlyTheConfiguredPhotonsAndDrawsNothing) {
    RunSettings r;
    r.sim.iNE = 250001;
    Smearing sm = PrepareSmearing(r.sim.cbApplySmearingMain, r.calc);
    Rng g;
    g.ResetToSeed(7);
    const double f = SmearingFactor(sm, g);
    EXPECT_EQ(f, 1.0);
    EXPECT_EQ(g.LcgSeed, 7u);
    EXPECT_EQ(EventPhotons(r.sim.iNE, f), 250001);
    EXPECT_EQ(PointPhotonsTowardsPm(r.sim.iNE, f), 125000);  // 125000.5 rounds to even
    // 125001.5 also goes to the even neighbour, this time upwards.
    EXPECT_EQ(PointPhotonsTowardsPm(250003, f), 125002);
}

TEST(Smearing, SigmaOfThePhotonCountFor18Point6PercentAt250000) {
    // Expected sigma 250000 x 0.186 x 0.42463 = 19745.2. Bounds: 5 standard errors over n events,
    // sigma / sqrt(n) for the mean and sigma / sqrt(2 n) for the standard deviation.
    RunSettings r;
    r.sim.iNE = 250000;
    r.sim.cbApplySmearingMain = true;
    Smearing sm = PrepareSmearing(r.sim.cbApplySmearingMain, r.calc);
    EXPECT_DOUBLE_EQ(sm.sigma, 0.186 * kFwhmToSigma);
    // Both generators that UseRan2 selects between must give the same distribution.
    for (bool ran2 : {false, true}) {
        Rng g;
        g.UseRan2 = ran2;
        g.ResetToSeed(2024);
        constexpr int n = 200000;
        double sum = 0, sum2 = 0;
        for (int i = 0; i < n; ++i) {
            const double p = EventPhotons(r.sim.iNE, SmearingFactor(sm, g));
            sum += p;
            sum2 += p * p;
        }
        const double mean = sum / n, sd = std::sqrt(sum2 / n - mean * mean);
        const double sigma = 250000 * 0.186 * kFwhmToSigma;
        // Guards the expected value itself, since the checks below take sigma from the same
        // constant as the code under test.
        EXPECT_NEAR(sigma, 19746, 1);
        // 5 x 19746 / sqrt(200000) is about 221 photons; the bound for the standard deviation
        // below is about 156.
        EXPECT_NEAR(mean, 250000, 5 * sigma / std::sqrt(n)) << ran2;
        EXPECT_NEAR(sd, sigma, 5 * sigma / std::sqrt(2.0 * n)) << ran2;
    }
}

// A wide Gaussian can give a factor below 0, which has to end as zero photons. At the other end
// 1e9 x 5 exceeds the 32-bit range and is held at INT32_MAX instead of wrapping.
TEST(Smearing, NegativeFactorEmitsNoPhotons) {
    EXPECT_EQ(EventPhotons(250000, -0.3), 0);
    EXPECT_EQ(PointPhotonsTowardsPm(250000, -0.3), 0);
    EXPECT_EQ(EventPhotons(kMaxPhotonsPerNeutron, 5.0), INT32_MAX);
}

TEST(ElectronLight, CarryLosesNoFractionOverTheEvent) {
    // 22874 electrons at 10.93 photons each, half towards the PM plane, smeared by 1.07.
    const double perElectron = 250000 / (764000 / 33.4), f = 1.07;
    // 10.929 x 1.07 x 0.5 = 5.847, so an electron emits 5 or 6 photons and what is left over moves
    // on to the next one.
    const double share = perElectron * f * 0.5;
    const int64_t electrons = ElectronLight::Electrons(764000 / 33.4);
    EXPECT_EQ(electrons, 22874);
    ElectronLight light(perElectron, f);
    int64_t total = 0;
    for (int64_t i = 0; i < electrons; ++i) {
        const int32_t n = light.Next();
        ASSERT_TRUE(n == std::floor(share) || n == std::floor(share) + 1) << i << ": " << n;
        total += n;
        ASSERT_GE(light.carry(), 0.0);
        ASSERT_LT(light.carry(), 1.0);
    }
    // Emitted photons plus the final carry must equal 22874 x 5.847, about 133748.5. Rounding each
    // electron on its own to 6 would give 137244.
    EXPECT_NEAR(static_cast<double>(total) + light.carry(), electrons * share, 1e-6);
}

// The carry runs 0.25, 0.5, 0.75 and then reaches 1, which emits one photon and starts again.
// These fractions are exact in binary, so the pattern can be compared exactly. A negative factor
// gives no light.
TEST(ElectronLight, ASmallShareIsEmittedByEveryFewElectrons) {
    ElectronLight light(0.5, 1.0);  // a quarter photon per electron
    std::vector<int32_t> counts;
    for (int i = 0; i < 8; ++i) counts.push_back(light.Next());
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0, 1}));
    ElectronLight dark(10.0, -0.5);
    EXPECT_EQ(dark.Next(), 0);
}

TEST(TestGenerator, HistogramOfSmearedCountsAroundTheAverage) {
    RunSettings r;
    r.sim.iNE = 250000;
    Rng g;
    g.ResetToSeed(31);
    GeneratorHistogram h = TestSmearing(r.sim.iNE, r.calc, g);
    // A bin is 0.008 sigma wide, about 158 photons, so the 1000 steps between the first and last
    // centre cover 8 sigma.
    const double sigma = 250000 * 0.186 * kFwhmToSigma, w = 4 * sigma * 0.002;
    ASSERT_EQ(h.x.size(), 1001u);
    EXPECT_DOUBLE_EQ(h.x[500], 250000);  // bin 501
    EXPECT_NEAR(h.x[1000] - h.x[0], 1000 * w, 1e-6);
    // The bins span +-4 sigma: all but about 6e-5 of the draws are counted.
    const double counted = std::accumulate(h.y.begin(), h.y.end(), 0.0);
    EXPECT_GE(counted, 99950);
    EXPECT_LE(counted, 100000);
    // The histogram is centred on the average (5 standard errors of the mean; a shift of one bin is
    // 2.5 of them, so the bins are also checked against a value placed exactly).
    double m = 0;
    for (size_t i = 0; i < h.x.size(); ++i) m += h.x[i] * h.y[i];
    EXPECT_NEAR(m / counted, 250000, 5 * sigma / std::sqrt(counted));
    EXPECT_EQ(h.xmax, 360000);  // (275000 + 4 sigma) / 6 = 58997 -> 6E+4, x 6
    // The vertical axis leaves 10 % of room above the highest bin.
    EXPECT_EQ(h.ymax, std::nearbyint(1.1 * *std::max_element(h.y.begin(), h.y.end())));
    EXPECT_EQ(h.xCaption, "Number of photons in 4Pi");
    EXPECT_EQ(h.yCaption, "Number of events");
}

// 1e306 % is a factor of 1e304, still a valid double; only multiplying by 1e9 photons overflows.
// The answer is then an empty histogram, not one with infinite bins.
TEST(TestGenerator, AWidthBeyondWhatARealHoldsHasNoHistogram) {
    // 1e306 % of 1e9 photons: the standard deviation does not fit in a 64-bit real.
    RunSettings r;
    r.sim.iNE = kMaxPhotonsPerNeutron;
    r.calc.eSmearingPercent = TextValue{"1e306", 1e306};
    Rng g;
    GeneratorHistogram h = TestSmearing(r.sim.iNE, r.calc, g);
    EXPECT_TRUE(h.x.empty());
    EXPECT_TRUE(h.y.empty());
    // A very wide but representable one is still drawn, on a finite axis.
    r.calc.eSmearingPercent = TextValue{"1e290", 1e290};
    h = TestSmearing(r.sim.iNE, r.calc, g);
    ASSERT_EQ(h.x.size(), 1001u);
    EXPECT_TRUE(std::isfinite(h.xmax));
    EXPECT_TRUE(std::isfinite(h.x.front()) && std::isfinite(h.x.back()));
}

// The end is (1.1 x average + 4 sigma) / 6, written with two significant digits, its first digit
// raised by one, times 6. Sigma is 0 here. The last two cases show the jump: 9969.7 already rounds
// to 1.0E+4, so its axis is twice as long as for 9900.
TEST(TestGenerator, AxisEndRoundsUpTheFirstDigit) {
    EXPECT_EQ(SmearingAxisMax(6000, 0), 12000);    // 1100 -> 1.1E+3 -> 2E3
    EXPECT_EQ(SmearingAxisMax(54000, 0), 60000);   // 9900 -> 9.9E+3 -> 1E4
    EXPECT_EQ(SmearingAxisMax(54380, 0), 120000);  // 9969.7 -> 1.0E+4 -> 2E4
}

}  // namespace
}  // namespace zarp
