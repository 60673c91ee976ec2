/*
 * Checks how PM gains are prepared and estimated on a small square array. The scenario boxes
 * choose the method, clicks on PMs mark central ones or sets of four, and the field commits supply
 * the fractions and zones. These inputs live in the settings, the marks and the PM table of one
 * RunState, which the estimate then reads. A finished estimate writes the gains back, switches
 * their use and display on and logs them; a missing input leaves the state unchanged.
 */
#include "session/gain_estimation_commands.h"

#include <gtest/gtest.h>

#include <cmath>

#include "session/gains_fields.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// The same step places the PMs and is stored as the array step, so a PM one place along a row or
// column counts as a neighbour.
constexpr double kStep = 10000.0;

// A 3 x 3 square array with its step known, as the geometry evaluation of a load leaves it.
struct GainsState : ::testing::Test {
    TestHost host;
    RunState s{host};
    void SetUp() override {
        // PMs are numbered from 1, row by row. PM 5 comes from i = 4, column 1 and row 1, and sits
        // in the middle at (10000, 10000).
        s.pm.Count = 9;
        for (int i = 0; i < 9; ++i) {
            s.pm.X[i + 1] = (i % 3) * kStep;
            s.pm.Y[i + 1] = (i / 3) * kStep;
            s.pm.Active[i + 1] = true;
        }
        // The setting holds the shown text and its number, and both are given because nothing is
        // parsed here.
        s.settings.exp.eStep = {"10000", kStep};
        s.settings.exp.cbLoadedArraySymmetry = 1;
        s.flags.SimulationMode = false;
    }
};

// The choices exclude each other in groups: the cut-off of all PMs against the two symmetry
// methods, reconstructed against provided energy, and one marking mode against the other.
TEST_F(GainsState, ScenarioBoxesExcludeEachOther) {
    GainSettings& g = s.settings.gains;
    setGainScenario(s, "cbUsePartCutOffs", true);
    setGainScenario(s, "cbUseQuartets", true);
    EXPECT_TRUE(g.cbUsePartCutOffs && g.cbUseQuartets);  // the two symmetry methods combine
    setGainScenario(s, "cbUseAllCutOffs", true);
    EXPECT_TRUE(g.cbUseAllCutOffs);
    EXPECT_FALSE(g.cbUsePartCutOffs || g.cbUseQuartets);
    setGainScenario(s, "cbUseQuartets", true);
    EXPECT_FALSE(g.cbUseAllCutOffs);

    // "Reconstructed energy" needs processed events.
    setGainScenario(s, "cbUseEnergyEstimation", true);
    EXPECT_FALSE(s.process.cbUseEnergyEstimation);
    // Set by hand in place of a processing run; the same request that was ignored above is now
    // accepted.
    s.process.cbUseEnergyEstimationEnabled = true;
    setGainScenario(s, "cbUseEnergyEstimation", true);
    EXPECT_TRUE(s.process.cbUseEnergyEstimation);
    setGainScenario(s, "cbUseProvidedEnergyForGain", true);
    EXPECT_FALSE(s.process.cbUseEnergyEstimation);
    EXPECT_TRUE(g.cbUseProvidedEnergyForGain);

    // The marking boxes switch the detector view's mode; marking sets means using only them.
    setGainScenario(s, "cbSelectIllumPMTs", true);
    EXPECT_EQ(s.detView.mode, ViewMode::CentralPmts);
    setGainScenario(s, "cbDefineSets", true);
    EXPECT_EQ(s.detView.mode, ViewMode::Quartets);
    EXPECT_FALSE(g.cbSelectIllumPMTs);
    EXPECT_TRUE(g.cbOnlyUserDefinedQuartets);
}

// A mark is central, neighbour or both, and the tests follow one PM through these states.
TEST_F(GainsState, CentralMarksAndTheirNeighbours) {
    MarkCentralPm(s, 5);
    // A reference to the live marks, so the later checks see what each command changed.
    const auto& c = s.gainMarks.central;
    EXPECT_EQ(c[5], CentralMark::Central);
    for (int k : {2, 4, 6, 8}) EXPECT_EQ(c[k], CentralMark::Neighbour) << k;
    for (int k : {1, 3, 7, 9}) EXPECT_EQ(c[k], CentralMark::None) << k;  // the diagonal is no step away
    MarkCentralPm(s, 2);
    // PM 2 was a neighbour of PM 5 and is now central as well, and PM 5 becomes a neighbour of PM
    // 2 in turn.
    EXPECT_EQ(c[2], CentralMark::Both);
    EXPECT_EQ(c[5], CentralMark::Both);
    EXPECT_EQ(c[1], CentralMark::Neighbour);
    MarkCentralPm(s, 2);  // a second click takes the mark away
    // PM 2 falls back to neighbour and not to none, because PM 5 beside it is still central.
    EXPECT_EQ(c[2], CentralMark::Neighbour);
    s.pm.Active[5] = false;  // "Clear" leaves the marks of PMs that are not active
    ClearCentralMarks(s);
    EXPECT_EQ(c[5], CentralMark::Central);
    s.pm.Active[5] = true;
    ClearCentralMarks(s);
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(c[i], CentralMark::None) << i;
}

// A set is clicked as a closed loop: four PMs in order and then the first one again.
TEST_F(GainsState, MarkingSetsOfFourPms) {
    struct Case {
        std::vector<int> clicks;
        const char* message;  // nullptr: the set is added
    };
    // In the last row the diagonal 1-6 has its midpoint at (10000, 5000) and the diagonal 2-4 at
    // (5000, 5000). They lie 5000 apart, far over the tolerance of 1000. For 1 2 5 4 both
    // midpoints are at (5000, 5000).
    const Case cases[] = {
        {{1, 2, 5, 4, 1}, nullptr},
        {{1, 2, 2}, "Four distinctive PMTs has to be marked!"},
        {{1, 2, 5, 4, 2}, "You should start and finish with the same PMT!"},
        {{1, 2, 6, 4, 1}, "Rectangle formed by the PMT centers should be center-symmetric!"},
    };
    for (const Case& c : cases) {
        // The rows share one state, so sets and messages of the row before have to go first.
        ClearSets(s);
        host.messages.clear();
        for (int pm : c.clicks) MarkSetPm(s, pm);
        if (c.message) {
            // A repeated PM is refused at once, on the third click, and it gives a single message.
            EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
            EXPECT_TRUE(s.gainMarks.sets.empty());
        } else {
            EXPECT_TRUE(host.messages.empty());
            // The list starts with a count line, and the closing click is not part of the set.
            EXPECT_EQ(setListTexts(s), (std::vector<std::string>{"1 sets defined", "1 2 5 4"}));
        }
        // Accepted or refused, the clicks are dropped, so the next set starts from nothing.
        EXPECT_TRUE(s.gainMarks.marking.empty());
    }
}

TEST_F(GainsState, DiagonalMidpointsApartByExactlyTheToleranceAreAccepted) {
    // Side 10000 um, tolerance 10 %: a midpoint shift of 1000 um is still centre-symmetric.
    s.pm.X[5] += 2000;  // P3 moved: the midpoint of P1 P3 moves by 1000
    for (int pm : {1, 2, 5, 4, 1}) MarkSetPm(s, pm);
    // The limit is inclusive: (6000, 5000) and (5000, 5000) are exactly 1000 apart.
    EXPECT_EQ(s.gainMarks.sets.size(), 1u);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(GainsState, FieldRules) {
    struct Case {
        const char* control;
        const char* typed;
        const char* text;
        const char* message;
    };
    // Unreadable text and a value out of range have different messages but the same reset. A
    // fraction of 100 is allowed and 0 is not; the number of zones must be whole, so 5.5 becomes
    // 80.
    const Case cases[] = {
        {"eFractionForAll", "2.5", "2.5", ""},
        {"eFractionForAll", "x", "1", "Ivalid input for the fraction value. Resetting to 1%"},
        {"eFractionForAll", "0", "1", "Fraction value should be between 0 and 100%. Resetting to 1%"},
        {"eFractionForPartial", "100", "100", ""},
        {"eFractionForPartial", "101", "1", "Fraction value should be between 0 and 100%. Resetting to 1%"},
        {"eFractionZone", "abc", "5", "Ivalid input for the overlap value. Resetting to 5%"},
        {"eFractionZone", "-1", "5", "Overlap value should be between 0 and 100%. Resetting to 5%"},
        {"iBins", "50", "50", ""},
        {"iBins", "5.5", "80", "Invalid input in the number of zones. Setting to 80"},
    };
    for (const Case& c : cases) {
        const CommitOutcome o = commitGainsField(s, c.control, c.typed);
        EXPECT_EQ(o.text, c.text) << c.control << " " << c.typed;
        EXPECT_EQ(o.message, c.message) << c.control << " " << c.typed;
        EXPECT_EQ(gainsFieldText(s, c.control), c.text);
        EXPECT_FALSE(o.changes.has(Change::Results));
    }
    // The last row replaced the 50 of the row before, which shows that a reset changes the stored
    // number and not just the text.
    EXPECT_EQ(s.settings.gains.iBins, 80);
    EXPECT_FALSE(commitGainsField(s, "eOther", "1").known);
}

TEST_F(GainsState, EstimateStoresShowsAndLogsTheGains) {
    TempDir dir;
    // Four events; the cut-offs decide.
    dir.write("f.dat", "h\r\n1 2 3 4 5 6 7 8 9\r\n");
    // These entries describe the file just written: one heading line, then one event with nine
    // signals.
    s.eventSet.FileName = (dir.path() / "f.dat").string();
    s.eventSet.HeaderLines = 1;
    s.eventSet.EventCount = 1;
    // The cut-offs run from 100 to 900 and the gains come out relative to 900, so PM 3 gets 300 /
    // 900 = 1/3.
    for (int i = 1; i <= 9; ++i) s.pm.CutOff[i] = 100.0 * i;
    s.settings.exp.cbEnableCutOffs = true;

    setGainScenario(s, "cbUseAllCutOffs", true);
    const GainCommandResult r = EstimateGainsCommand(s);
    ASSERT_EQ(r.outcome, GainOutcome::Done);
    EXPECT_NEAR(s.pm.EstimatedGain[3], 1.0 / 3, 1e-12);
    EXPECT_TRUE(s.settings.exp.cbUseEstimatedGains && s.settings.exp.cbShowGains);
    EXPECT_TRUE(s.settings.det.cbShowModGains);  // the gain labels on the PMs
    EXPECT_TRUE(r.changes.has(Change::DetectorView) && r.changes.has(Change::ProcessedData));
    EXPECT_NE(s.expLog.plainText().find("Gains set to: 0.1111\t0.2222\t0.3333"), std::string::npos)
        << s.expLog.plainText();

    // Without cut-offs the chosen scenario has no input: the command asks for their page and
    // reports no change.
    s.settings.exp.cbEnableCutOffs = false;
    const GainCommandResult off = EstimateGainsCommand(s);
    EXPECT_TRUE(off.showCutOffPage);
    EXPECT_FALSE(off.changes.any());
}

}  // namespace
}  // namespace zarp
