// The signal conditioning tabs on the offscreen platform, each built on its own.

#include "ui/conditioning_tabs.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "support/recording_bus.h"
#include "support/recording_plotter.h"
#include "support/test_host.h"
#include "ui/tgf.h"

namespace zarp {
namespace {

// The state, event set and recorders shared by the tests. The tabs are locals of the test bodies,
// so they are gone before the members they refer to.
class ConditioningTabsTest : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    RecordingPlotter plotter;
    // One row for each event, one column for each PM: PM 1 has the signals 1, 5, 9 and PM 3 has 3,
    // 7, 11. The largest of a column is what the tests expect as the right end of its graph.
    std::vector<std::vector<double>> events = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};

    ConditioningTabsTest() {
        s.pm.Count = 4;
        for (int i = 1; i <= 4; ++i) s.pm.Active[i] = true;
        s.graph.plotter = &plotter;
        // Without this link the plotter would leave its kind empty and the checks on "Cut-off"
        // would fail.
        plotter.graph = &s.graph;
        // A loaded set of these events.
        s.eventSet.EventCount = static_cast<int32_t>(events.size());
        s.expView.bShowHitsStatEnabled = true;
    }
    // Makes a source that reads the events member at each call instead of keeping a copy, so a
    // test can replace the events. It holds a pointer to the fixture and must not outlive it.
    ConditioningWidget::EventSource source() {
        return [this] {
            SignalEvents e;
            e.count = static_cast<int32_t>(events.size());
            e.pass = [this](const SignalVisitor& visit) {
                // A visitor that returns false ends the pass early; the pass still reports
                // success.
                for (const auto& ev : events)
                    if (!visit(ev)) break;
                return true;
            };
            return e;
        };
    }
    // Enters a text as a user would and commits it by emitting the field's signal. It returns void
    // because ASSERT_NE needs that; a missing field ends this helper but not the test that called
    // it.
    void type(ConditioningWidget& w, const QString& field, const QString& text) {
        NumericEdit* e = w.edit(field);
        ASSERT_NE(e, nullptr) << field.toStdString();
        e->setText(text);
        Q_EMIT e->commitRequested(e);
    }
};

TEST_F(ConditioningTabsTest, CutOffsTabDefaultsAndControls) {
    CutOffsTab tab(s, bus);
    EXPECT_EQ(CutOffsTab::caption(), "   Cut-offs   ");
    EXPECT_EQ(tab.edit("iPMTNum")->text(), "1");
    EXPECT_EQ(tab.edit("eCutOff")->text(), "1e10");
    EXPECT_EQ(tab.edit("eMinSum")->text(), "0");
    EXPECT_EQ(tab.edit("eMaxSum")->text(), "1e10");
    EXPECT_FALSE(tab.box("cbEnableCutOffs")->isChecked());
    EXPECT_FALSE(tab.box("cbCorrSUMCutOffByGain")->isEnabled());  // only with estimated gains
    EXPECT_EQ(tab.box("cbIncludePassive")->text(), "Include passive PMs");
    ASSERT_EQ(tab.lbZeroBehavior()->count(), 3);
    EXPECT_EQ(tab.lbZeroBehavior()->currentRow(), 0);
    EXPECT_EQ(tab.lbZeroBehavior()->item(2)->text(), "Leave it as is (potentially dangerous)");
    for (const char* b : {"bShowHitsStat", "bShowSumHitsDistr", "bSaveCutOffs", "bLoadCutOffs"})
        EXPECT_NE(tab.findChild<QPushButton*>(b), nullptr) << b;
    EXPECT_FALSE(tab.button("bShowHitsStat")->isEnabled());  // no events yet
    // The fixture has already set the event count and the enable flag, so the source is the one
    // thing the button was waiting for.
    tab.setEventSource(source());
    EXPECT_TRUE(tab.button("bShowHitsStat")->isEnabled());
}

TEST_F(ConditioningTabsTest, CutOffEditingAndTheDistribution) {
    CutOffsTab tab(s, bus);
    tab.setEventSource(source());
    tab.box("cbEnableCutOffs")->click();
    EXPECT_TRUE(s.settings.exp.cbEnableCutOffs);
    EXPECT_GE(bus.count(Change::Results), 1);  // processed events are stale

    type(tab, "eCutOff", "-4");
    EXPECT_EQ(host.lastMessage(), "Ivalid input in cut-off value!");
    EXPECT_EQ(tab.edit("eCutOff")->text(), "1E10");  // the PM's cut-off, 6 significant digits
    type(tab, "eCutOff", "250");
    // The field edits the PM chosen in iPMTNum, still 1 here; the PM arrays count from 1.
    EXPECT_EQ(s.pm.CutOff[1], 250);

    QTest::mouseClick(tab.button("bShowHitsStat"), Qt::LeftButton);
    EXPECT_EQ(plotter.kind, "Cut-off");
    // PM 1 is shown, with signals 1, 5 and 9, so the axis ends at 9.
    EXPECT_EQ(plotter.xmax, 9);
    // Moving to another PM while the graph shows the distributions draws that PM's.
    type(tab, "iPMTNum", "6");
    // There are four PMs, so 6 is out of range and the field falls back to 1.
    EXPECT_EQ(tab.edit("iPMTNum")->text(), "1");
    type(tab, "iPMTNum", "3");
    EXPECT_EQ(s.graph.CutOffPm, 3);
    // The largest signal of PM 3 is 11: the graph was drawn again without another click on the
    // button.
    EXPECT_EQ(plotter.xmax, 11);
    // Cut-offs belong to single PMs: the 250 went to PM 1, and PM 3 still has the default.
    EXPECT_EQ(tab.edit("eCutOff")->text(), "1E10");

    tab.lbZeroBehavior()->setCurrentRow(1);
    EXPECT_EQ(s.settings.exp.lbZeroBehavior, 1);
}

TEST_F(ConditioningTabsTest, DistributionOnTheGraphWindowWithItsCutOffLine) {
    TGF gf(s, bus);  // the program's graph window takes the place of the recording one
    events.clear();
    // PM 1 gets each value from 0 to 399 once, which gives a known axis for working out the pixel
    // column of the cut-off line.
    for (int v = 0; v < 400; ++v) events.push_back({double(v), 1, 1, 1});
    CutOffsTab tab(s, bus);
    tab.setEventSource(source());
    tab.box("cbEnableCutOffs")->click();
    type(tab, "eCutOff", "200");
    QTest::mouseClick(tab.button("bShowHitsStat"), Qt::LeftButton);
    EXPECT_EQ(gf.graphState().GraphKind, "Cut-off");
    EXPECT_EQ(gf.model().main.count(), 201);
    EXPECT_EQ(gf.model().xCaption, "PMT hits");
    constexpr QRgb kGreen = 0xFF008000;
    EXPECT_EQ(gf.picture().pixel(85 + 180, 16), kGreen);  // 200 of 0..399 on 360 columns
    // A new cut-off moves the line at once.
    type(tab, "eCutOff", "100");
    // 100 / 399 * 360 is 90.2, so the line now stands 90 columns from the left edge of the plot at
    // 85.
    EXPECT_EQ(gf.picture().pixel(85 + 90, 16), kGreen);
    // The old column must have lost its green, otherwise a second line was added instead of the
    // first one being moved.
    EXPECT_NE(gf.picture().pixel(85 + 180, 16), kGreen);
}

TEST_F(ConditioningTabsTest, GainsTabFollowsTheEstimatedGainsBox) {
    GainsTab tab(s, bus);
    tab.show();
    EXPECT_EQ(GainsTab::caption(), "   Gains   ");
    EXPECT_FALSE(tab.setGainsGroup()->isEnabled());
    EXPECT_TRUE(tab.lGainWarning()->isHidden());
    EXPECT_EQ(tab.edit("eGain")->text(), "1");
    tab.box("cbUseEstimatedGains")->click();
    EXPECT_TRUE(tab.setGainsGroup()->isEnabled());
    EXPECT_FALSE(tab.lGainWarning()->isHidden());
    EXPECT_EQ(tab.lGainWarning()->text(), "Remember: changing gains affects reconstruction!");
    tab.flashGainWarning();
    EXPECT_EQ(tab.lGainWarning()->styleSheet(), "color: red;");
    // qWait keeps handling events while it waits, so a timed reset of the style can run; a plain
    // sleep would not let it. The flash has to be over within 150 ms.
    QTest::qWait(150);
    EXPECT_EQ(tab.lGainWarning()->styleSheet(), "");

    tab.box("cbAutoincGains")->click();
    type(tab, "eGain", "1.7");
    EXPECT_EQ(s.pm.EstimatedGain[1], 1.7);
    // With the auto-increment box on, committing the gain of PM 1 moves the PM field on to 2,
    // ready for the next value.
    EXPECT_EQ(tab.edit("iPMTNgain")->text(), "2");
    EXPECT_TRUE(tab.box("cbShowGains")->isChecked());

    QTest::mouseClick(tab.button("bOpenGains"), Qt::LeftButton);
    ASSERT_FALSE(bus.shown.empty());
    EXPECT_EQ(bus.shown.back().first, WindowKey::TGainsF);
    // A passive PM is listed in brackets: the text expected below is 1.7 for PM 1, (1) for PM 2,
    // then 1 and 1 for PMs 3 and 4.
    s.pm.Active[2] = false;
    QTest::mouseClick(tab.button("bTypeGains"), Qt::LeftButton);
    EXPECT_EQ(bus.shown.back().first, WindowKey::TLOGform);
    EXPECT_NE(s.expLog.plainText().find(">Estimated gain factors: 1.7 (1) 1 1 "), std::string::npos);
}

// The commands that a load makes usable follow what the loads said.
TEST_F(ConditioningTabsTest, CommandsEnabledByTheLoads) {
    CutOffsTab cutOffs(s, bus);
    GainsTab gains(s, bus);
    cutOffs.setEventSource(source());
    // These flags are cleared after the tabs were built, so the widgets show them only once both
    // tabs are refreshed.
    s.expView.bShowHitsStatEnabled = false;
    s.expView.cbShowSimGainsEnabled = false;
    s.expView.bSetGainFactAsMCEnabled = false;
    cutOffs.refresh();
    gains.refresh();
    EXPECT_FALSE(cutOffs.button("bShowHitsStat")->isEnabled());
    // The sum distribution does not hang on the flag of the hits statistics: with a source set it
    // stays usable.
    EXPECT_TRUE(cutOffs.button("bShowSumHitsDistr")->isEnabled());
    EXPECT_FALSE(gains.box("cbShowSimGains")->isEnabled());
    EXPECT_FALSE(gains.button("bSetGainFactAsMC")->isEnabled());
    s.expView.bShowHitsStatEnabled = true;
    s.expView.cbShowSimGainsEnabled = true;
    s.expView.bSetGainFactAsMCEnabled = true;
    cutOffs.refresh();
    gains.refresh();
    EXPECT_TRUE(cutOffs.button("bShowHitsStat")->isEnabled());
    EXPECT_TRUE(gains.box("cbShowSimGains")->isEnabled());
    EXPECT_TRUE(gains.button("bSetGainFactAsMC")->isEnabled());
}

// A PM moved to draws its distribution once, and only for a loaded set of more than one event.
TEST_F(ConditioningTabsTest, DistributionOfAPmMovedToFollowsTheLoadedSet) {
    CutOffsTab tab(s, bus);
    tab.setEventSource(source());
    QTest::mouseClick(tab.button("bShowHitsStat"), Qt::LeftButton);
    ASSERT_EQ(plotter.draws, 1);
    type(tab, "iPMTNum", "2");
    EXPECT_EQ(plotter.draws, 2);
    // A notification on top of the tab's own drawing could make the page draw the same graph a
    // second time.
    EXPECT_EQ(bus.count(Change::SignalDistribution), 0);  // drawn here, not asked again of the page
    tab.refreshFor(Change::SignalDistribution);
    EXPECT_EQ(plotter.draws, 3);
    // The source still delivers three events, but the count of the loaded set decides: at 1
    // neither the move to PM 3 nor the refresh draws, and the total stays at 3.
    s.eventSet.EventCount = 1;
    type(tab, "iPMTNum", "3");
    tab.refreshFor(Change::SignalDistribution);
    EXPECT_EQ(plotter.draws, 3);
    // The other tabs draw no distribution.
    s.eventSet.EventCount = 3;
    // The count is back at 3, so an unchanged number of draws now shows that this tab ignores the
    // change, not that the set was too small.
    GainsTab gains(s, bus);
    gains.setEventSource(source());
    gains.refreshFor(Change::SignalDistribution);
    EXPECT_EQ(plotter.draws, 3);
}

TEST_F(ConditioningTabsTest, EnergyConversionGroup) {
    EnergyConversionGroup group(s, bus);
    EXPECT_EQ(group.edit("eScaler")->text(), "1");
    EXPECT_EQ(group.edit("iNumPMTforEnergy")->text(), "1");
    EXPECT_EQ(group.edit("iEnergyGoodRadius")->text(), "1500");
    EXPECT_EQ(group.button("bEstimateNorm")->toolTip(), "Zero-iteration response is used!");
    EXPECT_FALSE(group.button("bEstimateNorm")->isEnabled());
    // The value must be above zero, so 0 is refused just as a negative number would be.
    type(group, "eScaler", "0");
    EXPECT_EQ(host.lastMessage(),
              "Average signal per photoelectron should have a positive value. Resetting to 1");
    type(group, "iEnergyGoodRadius", "x");
    EXPECT_EQ(group.edit("iEnergyGoodRadius")->text(), "1500");
    EXPECT_EQ(host.lastMessage(), "Invalid radius. Setting to 1500");

    // The button was disabled until now and a click on it would have had no effect, so the source
    // has to come first. The command then reports that it lacks the zero-iteration response.
    group.setEventSource(source());
    QTest::mouseClick(group.button("bEstimateNorm"), Qt::LeftButton);
    EXPECT_EQ(host.lastMessage(), "Zero-iteration response is not supplied");
}

}  // namespace
}  // namespace zarp
