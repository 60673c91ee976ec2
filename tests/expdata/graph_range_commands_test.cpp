/*
 * Checks how a range marked on a graph becomes cut-off and scale settings. The fixture supplies a
 * host that records messages, the run state and a graph model; a test sets an axis, marks two
 * pixel columns and runs a command for one PM number. The command turns the columns into data
 * values through the x axis, then writes a mean or an ordered low/high pair into the experiment
 * settings or the PM table. Refusals are read from the host's message list, so tests clear it
 * before counting again.
 */
#include "expdata/graph_range_commands.h"

#include <gtest/gtest.h>

#include "session/run_state.h"
#include "support/test_host.h"

namespace zarp {
namespace {

class GraphRangeTest : public ::testing::Test {
protected:
    // Declared before the run state, which is constructed from it: members initialise in
    // declaration order.
    TestHost host;
    RunState s{host};
    GraphModel m;

    GraphRangeTest() {
        // The upper bound for PM numbers in these tests: 1 to 4 are accepted, and stepping on from
        // 4 wraps to 1.
        s.pm.Count = 4;
        m.x = autoAxis(0, 360, 6);  // one data unit per pixel column
        m.y = autoAxis(0, 300, 5);
    }
    // Takes absolute pixel columns. The axis begins at column 85, so callers write 85 + n, which
    // on the default 0 to 360 axis reads as n. The columns may come in either order.
    void markColumns(int c1, int c2) { m.ruler = GraphRuler{false, true, c1, 100, c2, 200}; }
};

TEST_F(GraphRangeTest, EveryCommandRefusesWithoutAMarker) {
    struct Case {
        GraphRangeCommand c;
        const char* message;
    };
    const Case cases[] = {
        {GraphRangeCommand::SetCutOff,
         "Select a range first: the cut off will be set as the mean of this range"},
        {GraphRangeCommand::SetCutOffNextPm,
         "Select a range first: the cut off will be set as the mean of this range"},
        {GraphRangeCommand::SetSumCutOffs,
         "Select a range first: min and max cut-of will be set according to the selected range"},
        {GraphRangeCommand::SetSumScale,
         "Select a range first: min and max sum signal will be set according to the selected range"},
        {GraphRangeCommand::SetEnergyScale,
         "Select a range first: min and max energy will be set according to the selected range"},
        {GraphRangeCommand::SetErrorScale,
         "Select a range first: min and max error will be set according to the selected range"},
    };
    m.ruler.dragging = true;  // a drag in progress is no selected range
    for (const auto& c : cases) {
        // Cleared per case so that the size check below counts this command's messages alone.
        host.messages.clear();
        GraphRangeOutcome out = runGraphRangeCommand(s.settings.exp, s.pm, *s.host, c.c, m, 2);
        EXPECT_FALSE(out.applied);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], c.message);
    }
    // A refused command must leave no trace: flags stay off, the scale text keeps its default and
    // PM 2, the one passed in, keeps its cut-off.
    const ExpDataSettings defaults;
    EXPECT_FALSE(s.settings.exp.cbEnableCutOffs);
    EXPECT_FALSE(s.settings.exp.cbSumCutOffs);
    EXPECT_FALSE(s.settings.exp.cbFixEnScale);
    EXPECT_EQ(s.settings.exp.eMaxSum.text, defaults.eMaxSum.text);
    EXPECT_EQ(s.pm.CutOff[2], 1e10);
}

TEST_F(GraphRangeTest, ScaleAndSumCommandsWriteOrderedRangeWithSixDigits) {
    markColumns(85 + 300, 85 + 100);  // right to left: lo 100, hi 300
    ExpDataSettings& e = s.settings.exp;
    ASSERT_TRUE(
        runGraphRangeCommand(s.settings.exp, s.pm, *s.host, GraphRangeCommand::SetSumCutOffs, m, 1).applied);
    EXPECT_TRUE(e.cbSumCutOffs);
    EXPECT_EQ(e.eMinSum.text, "100");
    EXPECT_EQ(e.eMaxSum.text, "300");
    EXPECT_DOUBLE_EQ(e.eMaxSum.value, 300);

    m.x = autoAxis(0, 1, 6);  // 1/360 per column: values need rounding to 6 digits
    // Columns 100 and 7 read 100/360 = 0.27777... and 7/360 = 0.019444..., giving the texts
    // 0.277778 and 0.0194444.
    markColumns(85 + 100, 85 + 7);
    ASSERT_TRUE(
        runGraphRangeCommand(s.settings.exp, s.pm, *s.host, GraphRangeCommand::SetEnergyScale, m, 1).applied);
    EXPECT_TRUE(e.cbFixEnScale);
    EXPECT_EQ(e.eLowEnergy.text, "0.0194444");
    EXPECT_DOUBLE_EQ(e.eLowEnergy.value, 0.0194444);  // the value is what the field shows
    EXPECT_EQ(e.eHighEnergy.text, "0.277778");

    ASSERT_TRUE(
        runGraphRangeCommand(s.settings.exp, s.pm, *s.host, GraphRangeCommand::SetErrorScale, m, 1).applied);
    EXPECT_TRUE(e.cbFixErrScale);
    EXPECT_EQ(e.eHighError.text, "0.277778");
    ASSERT_TRUE(
        runGraphRangeCommand(s.settings.exp, s.pm, *s.host, GraphRangeCommand::SetSumScale, m, 1).applied);
    EXPECT_TRUE(e.cbFixSumHitsScale);
    EXPECT_EQ(e.eLowSumHits.text, "0.0194444");
    EXPECT_FALSE(e.cbEnableCutOffs);  // untouched by the others
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(GraphRangeTest, CutOffOfThisPmIsTheMeanOfTheRange) {
    markColumns(85 + 250, 85 + 50);
    // Another PM is selected beforehand, to show that the command works on the PM passed in (3),
    // selects it and leaves the entry of PM 4 alone.
    s.settings.exp.iPMTNum = 4;
    GraphRangeOutcome out =
        runGraphRangeCommand(s.settings.exp, s.pm, *s.host, GraphRangeCommand::SetCutOff, m, 3);
    EXPECT_TRUE(out.applied);
    EXPECT_FALSE(out.changes.has(Change::SignalDistribution));
    EXPECT_TRUE(s.settings.exp.cbEnableCutOffs);
    EXPECT_EQ(s.settings.exp.iPMTNum, 3);
    EXPECT_EQ(s.settings.exp.eCutOff.text, "150");
    EXPECT_DOUBLE_EQ(s.pm.CutOff[3], 150);
    EXPECT_EQ(s.pm.CutOff[4], 1e10);
}

TEST_F(GraphRangeTest, CutOffAndNextPmWrapsToTheFirst) {
    markColumns(85 + 10, 85 + 20);
    // Gives PM 1 a recognisable value: after the wrap the field must show the new PM's cut-off,
    // not the mean of 15 just stored for PM 4.
    s.pm.CutOff[1] = 77;
    GraphRangeOutcome out =
        runGraphRangeCommand(s.settings.exp, s.pm, *s.host, GraphRangeCommand::SetCutOffNextPm, m, 4);
    EXPECT_TRUE(out.changes.has(Change::SignalDistribution));
    EXPECT_DOUBLE_EQ(s.pm.CutOff[4], 15);
    EXPECT_EQ(s.settings.exp.iPMTNum, 1);  // 5 exceeds the 4 PMs
    EXPECT_EQ(s.settings.exp.eCutOff.text, "77");

    out = runGraphRangeCommand(s.settings.exp, s.pm, *s.host, GraphRangeCommand::SetCutOffNextPm, m, 1);
    EXPECT_EQ(s.settings.exp.iPMTNum, 2);
    s.pm.Disabled[2] = true;
    EXPECT_EQ(cutOffFieldText(s.settings.exp, s.pm), "disabled PMT");
    // Switched-off cut-offs take precedence over the disabled state: the field is empty although
    // PM 2 is still disabled.
    s.settings.exp.cbEnableCutOffs = false;
    EXPECT_EQ(cutOffFieldText(s.settings.exp, s.pm), "");
}

TEST_F(GraphRangeTest, NegativeCutOffIsRefusedAndPmOutsideTheTableIgnored) {
    m.x = autoAxis(-360, 0, 6);
    // The columns read -350 and -340, so the mean is -345. The command still reports applied, but
    // the value is refused with a message and the field returns to the stored 40.
    markColumns(85 + 10, 85 + 20);
    s.pm.CutOff[2] = 40;
    GraphRangeOutcome out =
        runGraphRangeCommand(s.settings.exp, s.pm, *s.host, GraphRangeCommand::SetCutOff, m, 2);
    EXPECT_TRUE(out.applied);
    EXPECT_EQ(host.lastMessage(), "Ivalid input in cut-off value!");
    EXPECT_DOUBLE_EQ(s.pm.CutOff[2], 40);
    EXPECT_EQ(s.settings.exp.eCutOff.text, "40");

    host.messages.clear();
    // The negative range is still marked, so the empty message list also shows that a PM number
    // outside 1 to 4 stops the command before the cut-off value is examined.
    EXPECT_FALSE(runGraphRangeCommand(s.settings.exp, s.pm, *s.host, GraphRangeCommand::SetCutOff, m, 9)
                     .applied);  // 4 PMs
    EXPECT_FALSE(
        runGraphRangeCommand(s.settings.exp, s.pm, *s.host, GraphRangeCommand::SetCutOff, m, 0).applied);
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace zarp
