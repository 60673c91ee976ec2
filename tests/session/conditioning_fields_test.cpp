/*
 * Checks how the conditioning page takes what is typed or ticked. commitConditioningField receives
 * a control's name and text, and setConditioningChoice a box's new value; both update the settings
 * and report the text shown, a message and the changes that follow. The PM number fields decide
 * which PM the cut-off and gain editors write to, so the order of commits within a test matters.
 * Much of the checking is about which entries make processed events stale and which merely alter
 * the display.
 */
#include "session/conditioning_fields.h"

#include <gtest/gtest.h>

#include "support/recording_plotter.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Adds a count of redraw requests, which a plot already on screen gets when a limit drawn in it
// moves.
struct CountingPlotter : RecordingPlotter {
    int redraws = 0;
    void RedrawGraph() override { ++redraws; }
};

class ConditioningFields : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    CountingPlotter plotter;

    ConditioningFields() {
        s.pm.Count = 4;
        for (int i = 1; i <= 4; ++i) s.pm.Active[i] = true;
        s.graph.plotter = &plotter;
    }
    // Clears the messages first, so that host.messages afterwards holds just what this commit
    // said.
    CommitOutcome commit(const char* control, const char* typed) {
        host.messages.clear();
        return commitConditioningField(s, control, typed);
    }
};

TEST_F(ConditioningFields, RefusedEntries) {
    struct Case {
        const char* control;
        const char* typed;
        const char* text;  // shown afterwards
        const char* message;
    };
    // The cut-off field shows a number only while cut-offs are on; without this the refused
    // entries could not fall back to 500.
    s.settings.exp.cbEnableCutOffs = true;
    s.pm.CutOff[1] = 500;
    s.settings.exp.eCutOff = {"500", 500};
    // A refused entry either returns to the value in force, as the 500 of eCutOff does, or goes to
    // a fixed one, as the radius goes to 1500. Radius and PM numbers take whole numbers in plain
    // digits, so 1e3 and 2.5 are refused. The messages are compared letter for letter. All cases
    // share one state, so a refusal that changed it would disturb those after it.
    const Case cases[] = {
        {"iPMTNum", "2.5", "1", "Invalid input in PMT number!"},
        {"eCutOff", "abc", "500", "Ivalid input in cut-off value!"},
        {"eCutOff", "-1", "500", "Ivalid input in cut-off value!"},
        {"eMinSum", "low", "0", "Ivalid input in Min sum!"},
        {"eMaxSum", "high", "1e10", "Ivalid input in Max sum!"},
        {"eScaler", "x", "1", "Ivalid value of the Average signal per one photoelectron. Resetting to 1"},
        {"eScaler", "-2", "1",
         "Average signal per photoelectron should have a positive value. Resetting to 1"},
        {"eScaler", "0", "1",
         "Average signal per photoelectron should have a positive value. Resetting to 1"},
        {"iNumPMTforEnergy", "one", "1", "Invalid PMT number. Setting to 1"},
        {"iEnergyGoodRadius", "1e3", "1500", "Invalid radius. Setting to 1500"},
        {"iPMTNgain", "x", "1", "Invalid PMT number. Setting to 1"},
        {"eGain", "0", "1", "Ivalid input in gain value!"},
        {"eGain", "g", "1", "Ivalid input in gain value!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " <- " + c.typed);
        const CommitOutcome o = commit(c.control, c.typed);
        // An unknown control name ends the test here, since its text and message would mean
        // nothing.
        ASSERT_TRUE(o.known);
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(o.message, c.message);
    }
    // The refused cut-offs and gains did not reach the PM arrays either.
    EXPECT_EQ(s.pm.CutOff[1], 500);
    EXPECT_EQ(s.pm.EstimatedGain[1], 1);
}

TEST_F(ConditioningFields, PmNumbersGoRound) {
    // Below 1 goes to the last PM and above the count to the first. This is no modulo: counted
    // round a ring of four, -3 would come out as 1, but the result is 4.
    for (const char* field : {"iPMTNum", "iNumPMTforEnergy", "iPMTNgain"}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(commit(field, "0").text, "4");
        EXPECT_EQ(commit(field, "-3").text, "4");
        EXPECT_EQ(commit(field, "5").text, "1");
        EXPECT_EQ(commit(field, "3").text, "3");
        EXPECT_TRUE(host.messages.empty());
    }
    // The radius is held at its ends, 100 and 100000, instead of going round.
    EXPECT_EQ(commit("iEnergyGoodRadius", "50").text, "100");
    EXPECT_EQ(commit("iEnergyGoodRadius", "250000").text, "100000");
}

TEST_F(ConditioningFields, CutOffEditorFollowsItsPm) {
    auto& exp = s.settings.exp;
    exp.cbEnableCutOffs = true;
    s.pm.CutOff[3] = 1234.5678;
    s.pm.Disabled[2] = true;
    const CommitOutcome o = commit("iPMTNum", "3");
    // Choosing another PM asks for its distribution but leaves the processed events valid, since
    // no cut-off has changed.
    EXPECT_TRUE(o.changes.has(Change::SignalDistribution));
    EXPECT_FALSE(o.changes.has(Change::Results));
    // The editor shows six significant digits of 1234.5678; the array keeps the full value.
    EXPECT_EQ(exp.eCutOff.text, "1234.57");
    commit("iPMTNum", "2");
    EXPECT_EQ(exp.eCutOff.text, "disabled PMT");

    // Back to an enabled PM, because the cut-off typed next is stored for the PM chosen here.
    commit("iPMTNum", "3");
    // Marks the signal distribution as the plot on screen, which the new cut-off then has to
    // redraw.
    s.graph.GraphKind = "Cut-off";
    const CommitOutcome typed = commit("eCutOff", "900");
    EXPECT_TRUE(typed.changes.has(Change::Results));  // processed events are stale
    EXPECT_TRUE(typed.changes.has(Change::ProcessedData));
    EXPECT_EQ(s.pm.CutOff[3], 900);
    EXPECT_EQ(plotter.redraws, 1);
    EXPECT_FALSE(commit("eCutOff", "900").changes.has(Change::Results));  // unchanged

    // Leaving the field as it shows is no entry: blank while cut-offs are off, or a disabled PM.
    commit("iPMTNum", "2");
    // The text is no number, yet it draws no message because it is what the field already shows.
    EXPECT_EQ(commit("eCutOff", "disabled PMT").message, "");
    exp.cbEnableCutOffs = false;
    // Blanked by hand, because the flag above is set directly; unticking through
    // setConditioningChoice would blank the field itself.
    exp.eCutOff.text = "";
    EXPECT_EQ(commit("eCutOff", "").message, "");
}

TEST_F(ConditioningFields, ScalerReprocessesOnlyWhileConverting) {
    auto& exp = s.settings.exp;
    // The value is stored, but with the conversion off no processed event depends on it.
    EXPECT_FALSE(commit("eScaler", "3").changes.has(Change::Results));
    EXPECT_EQ(exp.eScaler.value, 3);
    exp.cbDoNorm = true;
    EXPECT_TRUE(commit("eScaler", "4").changes.has(Change::Results));
    EXPECT_TRUE(commit("eScaler", "-1").changes.has(Change::Results));  // reset to 1: a change
    // Puts 4 back, so that the reset to 1 below really alters the value.
    exp.eScaler = {"4", 4};
    // Unlike the negative number, unreadable text resets the value from 4 to 1 without asking for
    // the events to be processed again.
    EXPECT_FALSE(commit("eScaler", "four").changes.has(Change::Results));  // nothing else
    EXPECT_EQ(exp.eScaler.value, 1);
}

TEST_F(ConditioningFields, SumLimitsRedrawTheSumPlot) {
    // The sum limits redraw only the sum plot, so it has to be the kind on screen.
    s.graph.GraphKind = "SumCutOff";
    EXPECT_TRUE(commit("eMinSum", "100").changes.has(Change::Results));
    EXPECT_TRUE(commit("eMaxSum", "500").changes.has(Change::Results));
    EXPECT_FALSE(commit("eMaxSum", "500").changes.has(Change::Results));
    EXPECT_EQ(s.settings.exp.eMinSum.value, 100);
    // Three commits, three redraws: the repeated 500 redraws too, although it reports no change of
    // results.
    EXPECT_EQ(plotter.redraws, 3);
}

TEST_F(ConditioningFields, GainEditor) {
    auto& exp = s.settings.exp;
    s.pm.EstimatedGain[2] = 1.5;
    // Committing the PM number is what fills the gain editor with that PM's gain.
    commit("iPMTNgain", "2");
    EXPECT_EQ(exp.eGain.text, "1.5");

    CommitOutcome o = commit("eGain", "2");
    EXPECT_TRUE(o.changes.has(Change::Results));
    EXPECT_EQ(s.pm.EstimatedGain[2], 2);
    // Entering a gain also switches their display on, which the test did not do itself.
    EXPECT_TRUE(exp.cbShowGains);
    EXPECT_EQ(exp.iPMTNgain, 2);

    // Auto-increment: the editor moves on to the next PM and shows its gain, but not past the last.
    exp.cbAutoincGains = true;
    s.pm.EstimatedGain[3] = 0.75;
    // The 2.5 goes to PM 2, the one chosen when it was typed. Only then does the editor move on,
    // so the text returned is the 0.75 of PM 3 and not the number typed.
    o = commit("eGain", "2.5");
    EXPECT_EQ(s.pm.EstimatedGain[2], 2.5);
    EXPECT_EQ(exp.iPMTNgain, 3);
    EXPECT_EQ(o.text, "0.75");
    commit("iPMTNgain", "4");
    commit("eGain", "3");
    // PM 4 is the last, so the editor stays there instead of going round to PM 1 as a typed number
    // would.
    EXPECT_EQ(exp.iPMTNgain, 4);
    EXPECT_EQ(s.pm.EstimatedGain[4], 3);
    // The same gain again: nothing to reprocess.
    EXPECT_FALSE(commit("eGain", "3").changes.has(Change::Results));
}

TEST_F(ConditioningFields, Boxes) {
    auto& exp = s.settings.exp;
    // The editor stands on PM 1: ticking the box must show this 77, and unticking must blank the
    // field.
    s.pm.CutOff[1] = 77;
    EXPECT_TRUE(setConditioningChoice(s, "cbEnableCutOffs", 1).changes.has(Change::Results));
    EXPECT_EQ(exp.eCutOff.text, "77");
    EXPECT_TRUE(setConditioningChoice(s, "cbEnableCutOffs", 0).changes.has(Change::Results));
    EXPECT_EQ(exp.eCutOff.text, "");

    // Both controls depend on the estimated gains being in use and stay disabled until that box is
    // ticked.
    EXPECT_FALSE(conditioningControlEnabled(s, "cbCorrSUMCutOffByGain"));
    EXPECT_FALSE(conditioningControlEnabled(s, "eGain"));
    setConditioningChoice(s, "cbUseEstimatedGains", 1);
    EXPECT_TRUE(conditioningControlEnabled(s, "cbCorrSUMCutOffByGain"));
    EXPECT_TRUE(conditioningControlEnabled(s, "lGainWarning"));
    setConditioningChoice(s, "cbCorrSUMCutOffByGain", 1);
    setConditioningChoice(s, "cbUseEstimatedGains", 0);
    // Unticking the gains also unticks the correction that rests on them, so it cannot stay on
    // behind a disabled box.
    EXPECT_FALSE(exp.cbCorrSUMCutOffByGain);
    // The warning comes when the gains are switched on with this filter active, not when they are
    // switched off.
    s.settings.filters.first.Activate = true;
    EXPECT_EQ(setConditioningChoice(s, "cbUseEstimatedGains", 1).message,
              "Warning: First (CoG) spatial filter is activated!");
    EXPECT_EQ(setConditioningChoice(s, "cbUseEstimatedGains", 0).message, "");

    // Showing gains alters the display alone, so nothing is processed again.
    EXPECT_FALSE(setConditioningChoice(s, "cbShowGains", 1).changes.has(Change::Results));
    const CommitOutcome sim = setConditioningChoice(s, "cbShowSimGains", 1);
    EXPECT_TRUE(sim.changes.has(Change::DetectorView));
    // The box is kept among the detector settings, not with the rest of the page.
    EXPECT_TRUE(s.settings.det.cbShowModGains);

    EXPECT_TRUE(setConditioningChoice(s, "lbZeroBehavior", 1).changes.has(Change::Results));
    EXPECT_EQ(conditioningChoiceValue(s, "lbZeroBehavior"), 1);
    // An unknown name is reported in the outcome.
    EXPECT_FALSE(setConditioningChoice(s, "cbNoSuchBox", 1).known);
}

// In experimental-data mode with processed events on the list: the conditioning resets the processed
// data itself and leaves the results of the simulation runs alone.
TEST_F(ConditioningFields, ChangesResetTheProcessedDataNotTheSimulationResults) {
    s.flags.SimulationMode = false;
    // Refills the list and flags before each case, since the case before has emptied the list.
    auto processed = [this] {
        s.events.records.assign(3, TOneEvent(1, 0.0, 0.0, 1.0, 1.0, 0.0));
        s.RegisteredCount = 3;
        s.flags.SingleResultShown = true;
        s.flags.StretchReady = true;
    };
    struct Case {
        const char* control;
        bool box;
        const char* typed;  // a field entry when not a box
        bool redrawsView;
    };
    // The state carries over from case to case, so each entry has to differ from what is already
    // set. The cut-offs ticked in the first case are still on when eCutOff is typed in the last.
    const Case cases[] = {
        {"cbEnableCutOffs", true, nullptr, true},
        {"cbSumCutOffs", true, nullptr, true},
        {"lbZeroBehavior", true, nullptr, true},
        {"cbDoNorm", true, nullptr, true},
        {"cbUseEstimatedGains", true, nullptr, false},  // silently, as the gains say
        {"eMinSum", false, "100", true},
        {"eCutOff", false, "900", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        processed();
        const CommitOutcome o = c.box ? setConditioningChoice(s, c.control, 1) : commit(c.control, c.typed);
        EXPECT_TRUE(o.changes.has(Change::ProcessedData));
        EXPECT_TRUE(s.events.records.empty());
        EXPECT_EQ(s.RegisteredCount, 0);
        EXPECT_EQ(o.changes.has(Change::DetectorView), c.redrawsView);
        // These two flags belong to the simulation runs, so the reset of processed data must pass
        // them by.
        EXPECT_TRUE(s.flags.SingleResultShown);
        EXPECT_TRUE(s.flags.StretchReady);
    }
    // What keeps the processed events keeps the list.
    processed();
    setConditioningChoice(s, "cbShowGains", 1);
    commit("iNumPMTforEnergy", "2");
    EXPECT_EQ(s.events.records.size(), 3u);
}

TEST_F(ConditioningFields, LoadsEnableTheCommandsThatNeedADataSet) {
    auto& v = s.expView;
    // The flags are set by hand both ways, so the test does not lean on their defaults.
    v.bShowHitsStatEnabled = false;
    v.cbShowSimGainsEnabled = false;
    v.bSetGainFactAsMCEnabled = false;
    for (const char* c : {"bShowHitsStat", "cbShowSimGains", "bSetGainFactAsMC"})
        EXPECT_FALSE(conditioningControlEnabled(s, c)) << c;
    v.bShowHitsStatEnabled = true;
    v.cbShowSimGainsEnabled = true;
    v.bSetGainFactAsMCEnabled = true;
    for (const char* c : {"bShowHitsStat", "cbShowSimGains", "bSetGainFactAsMC"})
        EXPECT_TRUE(conditioningControlEnabled(s, c)) << c;
}

}  // namespace
}  // namespace zarp
