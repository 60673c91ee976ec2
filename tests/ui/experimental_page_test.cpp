/*
 * Drives the experimental-data page inside the running program: the tests take the page from the
 * main window, find widgets by object name, then click, type or notify a change. Files are loaded
 * through scripted dialogs: a file is written to the temporary directory, its path is queued in
 * the host's dialogAnswers, and the load button is clicked. PM positions have to come before
 * events, because the events button stays disabled without them. Results are read back from the
 * widgets, the run state and the host's messages, so an empty message list stands for a load
 * without complaints.
 */
#include "ui/experimental_page.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "program_fixture.h"
#include "ui/adaptive_tab.h"
#include "ui/conditioning_tabs.h"
#include "ui/filter_controls.h"
#include "ui/process_tab.h"
#include "ui/tf1.h"

namespace zarp {
namespace {

class ExperimentalPageTest : public ProgramFixture {
protected:
    ExperimentalPage* page() { return f1()->experimentalPage(); }
    // The search starts at the main window, not at the page, so controls elsewhere in the window
    // are found too. A missing name or a wrong type records a failure but the null pointer is
    // still returned, so a caller that dereferences the result needs the name to exist.
    template <class W>
    W* find(const char* name) {
        W* w = f1()->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Qt also reports a widget as disabled when one of its parents is, so this tells whether the
    // user could operate the control.
    bool enabled(const char* name) { return find<QWidget>(name)->isEnabled(); }
    // A 2 x 2 array at 30 mm, then its events, through the page's buttons and the scripted dialogs.
    void loadPositions() {
        dir.write("Data/pos.dat", "-15000 -15000\r\n15000 -15000\r\n-15000 15000\r\n15000 15000\r\n");
        // The answer is queued before the click, since the dialog opens and takes it during the
        // click.
        host.dialogAnswers.push_back((dir.path() / "Data" / "pos.dat").string());
        find<QPushButton>("bloadPMTplacement")->click();
    }
    // Needs loadPositions first: click() does nothing on a disabled button, and the queued answer
    // would wait for some later dialog. The rows are identical because the callers check only how
    // many were loaded.
    void loadEvents(int n) {
        std::string t = "header\r\n";
        for (int k = 0; k < n; ++k) t += "1 2 3 4\r\n";
        dir.write("Data/ev.dat", t);
        host.dialogAnswers.push_back((dir.path() / "Data" / "ev.dat").string());
        find<QPushButton>("bLoadExpData")->click();
    }
};

TEST_F(ExperimentalPageTest, PageAndTabWithTheirControls) {
    QTabWidget* pc = f1()->pcMain();
    ASSERT_EQ(pc->count(), 3);
    EXPECT_EQ(pc->tabText(2), "  Experimental data  ");
    ASSERT_EQ(page()->tabs()->count(), 10);
    EXPECT_EQ(page()->tabs()->tabText(0), "   Input_data   ");
    // Further tabs go into the same control.
    page()->addTab(new QWidget, "    Reconstruct events    ");
    EXPECT_EQ(page()->tabs()->count(), 11);
    EXPECT_EQ(find<QPushButton>("bloadPMTplacement")->text(), "Load PM positions");
    EXPECT_EQ(find<QPushButton>("bLoadExpData")->text(), "Load events");
    EXPECT_EQ(find<QPushButton>("bLoadFromMaskSim")->text(), "Load events");
    EXPECT_EQ(find<QPushButton>("bExitExpMode")->text(), "Reset or exit exp_data processing");
    EXPECT_EQ(find<QCheckBox>("cbExpDataHaveEnergy")->text(), "Input data contain event energy information");
    EXPECT_EQ(find<NumericEdit>("eUseEventsFrom")->text(), "1");
    EXPECT_EQ(find<NumericEdit>("euseEventsTo")->text(), "20000");
    // No positions are loaded yet, so there is no step to show; with the 2 x 2 array the same
    // field reads 30000.
    EXPECT_EQ(find<NumericEdit>("eStep")->text(), "??");
    EXPECT_TRUE(find<QCheckBox>("cbAutomaticArrayData")->isChecked());
    EXPECT_TRUE(find<NumericEdit>("eStep")->isReadOnly());
    EXPECT_FALSE(enabled("cbLoadedArraySymmetry"));
    EXPECT_EQ(find<QComboBox>("cbLoadedArraySymmetry")->currentText(), "Unknown");
    EXPECT_EQ(find<QLineEdit>("eEventsLoaded")->text(), "0");
    // Nothing loaded: no events file, no range.
    EXPECT_FALSE(enabled("bLoadExpData"));
    EXPECT_FALSE(enabled("gbEventRange"));
    EXPECT_TRUE(enabled("bloadPMTplacement"));
}

TEST_F(ExperimentalPageTest, ConditioningAndFilterTabsInTheirOrder) {
    QTabWidget* tabs = page()->tabs();
    const QStringList captions = {"   Input_data   ",
                                  "   Cut-offs   ",
                                  "   Gains   ",
                                  "   Energy   ",
                                  "  Spatial filters  ",
                                  "   Chi-square filter   ",
                                  "    Reconstruct events    ",
                                  "    LRF    ",
                                  "     Adaptive algorithms     ",
                                  "  Single event  "};
    // Stops the test on a different count, so the loop below cannot index past the end of the
    // captions.
    ASSERT_EQ(tabs->count(), captions.size());
    for (int i = 0; i < tabs->count(); ++i) EXPECT_EQ(tabs->tabText(i), captions[i]) << i;
    EXPECT_EQ(tabs->widget(1), page()->cutOffsTab());
    EXPECT_EQ(tabs->widget(2), page()->gainsTab());
    EXPECT_EQ(tabs->widget(4), page()->spatialFiltersTab());
    EXPECT_EQ(tabs->widget(5), page()->chiSquareFilterTab());
    EXPECT_EQ(tabs->widget(6), page()->processTab());
    EXPECT_EQ(tabs->widget(8), page()->adaptiveTab());
    // The energy tab holds the conversion to photoelectrons and the energy filter.
    QWidget* energy = tabs->widget(3);
    // The groups must sit directly on the tab's widget, while findChild below searches at any
    // depth.
    EXPECT_TRUE(page()->conversionGroup()->parentWidget() == energy);
    EXPECT_TRUE(page()->energyFilterGroup()->parentWidget() == energy);
    EXPECT_NE(energy->findChild<NumericEdit*>("eScaler"), nullptr);
    EXPECT_NE(energy->findChild<QCheckBox*>("cbEnergyFilter"), nullptr);
}

// The tabs show the state when the page refreshes, and read the loaded events.
TEST_F(ExperimentalPageTest, TabsFollowTheStateAndTheLoadedEvents) {
    RunState& s = program->state();
    CutOffsTab* cutOffs = page()->cutOffsTab();
    EXPECT_FALSE(cutOffs->button("bShowHitsStat")->isEnabled());  // nothing loaded
    // The state is written directly, past the fields, so only the notification below can bring the
    // new values to the widgets.
    s.settings.exp.eScaler = TextValue{"2.5", 2.5};
    s.settings.filters.cbActivateErrorFilter = true;
    program->notify(Change::Settings);
    EXPECT_EQ(page()->conversionGroup()->edit("eScaler")->text(), "2.5");
    EXPECT_TRUE(page()->chiSquareFilterTab()->cbActivateErrorFilter()->isChecked());

    loadPositions();
    // Only the second column varies, with 2, 5 and 9, which gives PM 2, chosen below, differing
    // signals over the three events.
    dir.write("Data/ev.dat", "header\r\n1 2 3 4\r\n1 5 3 4\r\n1 9 3 4\r\n");
    host.dialogAnswers.push_back((dir.path() / "Data" / "ev.dat").string());
    find<QPushButton>("bLoadExpData")->click();
    ASSERT_TRUE(host.messages.empty()) << host.lastMessage();
    ASSERT_TRUE(cutOffs->button("bShowHitsStat")->isEnabled());
    s.settings.exp.iPMTNum = 2;
    cutOffs->bShowHitsStatClick();
    EXPECT_EQ(s.graph.GraphKind, "Cut-off");
    EXPECT_EQ(s.graph.CutOffPm, 2);
    EXPECT_TRUE(host.messages.empty()) << host.lastMessage();
    // The graph window's range command moved the cut-off work on: the page draws the next PM.
    s.settings.exp.iPMTNum = 3;
    // No button is clicked here: the notification alone has to take the drawn PM from 2 to 3.
    program->notify(Change::Settings | Change::SignalDistribution);
    EXPECT_EQ(s.graph.CutOffPm, 3);
    EXPECT_EQ(s.expView.eventsProgressPercent, 0);  // the gauge cleared after the passes
}

TEST_F(ExperimentalPageTest, ChangingTabsFlashesTheGainWarning) {
    GainsTab* gains = page()->gainsTab();
    f1()->pcMain()->setCurrentIndex(2);
    page()->tabs()->setCurrentIndex(1);
    EXPECT_EQ(gains->lGainWarning()->styleSheet(), "");  // not shown: nothing flashes
    // click() works on a box whose tab is not in front, so the option is switched on while the
    // cut-offs tab is still current and the warning has no reason to flash yet.
    gains->box("cbUseEstimatedGains")->click();
    ASSERT_TRUE(program->state().settings.exp.cbUseEstimatedGains);
    page()->tabs()->setCurrentIndex(2);
    EXPECT_EQ(gains->lGainWarning()->styleSheet(), "color: red;");
    // The wait runs the event loop, which the end of the flash depends on; a plain sleep would
    // leave the label red.
    QTest::qWait(150);
    EXPECT_EQ(gains->lGainWarning()->styleSheet(), "");
}

// Loading positions puts the whole window into experimental mode, which locks the simulation
// controls, and the exit button has to undo all that is checked here. A control added to the lock
// belongs in both halves of the test.
TEST_F(ExperimentalPageTest, LoadingEnablesAndExitRestores) {
    loadPositions();
    EXPECT_TRUE(host.messages.empty()) << host.lastMessage();
    EXPECT_TRUE(enabled("bLoadExpData"));
    EXPECT_FALSE(enabled("bLoadFromMaskSim"));
    EXPECT_TRUE(find<QCheckBox>("cbLoadExperimental")->isChecked());
    EXPECT_FALSE(enabled("coPMTarrangement"));
    EXPECT_FALSE(enabled("coAlgorithmSelector"));
    EXPECT_FALSE(enabled("bSimNneutr"));
    EXPECT_FALSE(enabled("iOFFPMT"));
    EXPECT_EQ(find<QComboBox>("coPMTarrangement")->currentIndex(), 7);
    // The step is the distance between neighbouring PMs: from -15000 to 15000 is 30000.
    EXPECT_EQ(find<NumericEdit>("eStep")->text(), "30000");
    EXPECT_EQ(find<QLabel>("lAEresult")->text(), "OK!");

    loadEvents(1234);
    EXPECT_TRUE(host.messages.empty()) << host.lastMessage();
    EXPECT_TRUE(enabled("gbEventRange"));
    EXPECT_EQ(find<QLineEdit>("eEventsLoaded")->text(), "1234");
    // The end of the range follows the number of loaded events: 1234 replaces the default 20000,
    // and leaving the mode brings 20000 back.
    EXPECT_EQ(find<NumericEdit>("euseEventsTo")->text(), "1234");
    EXPECT_TRUE(find<QLineEdit>("eLoadedExpData")->text().endsWith("ev.dat"));

    find<QPushButton>("bExitExpMode")->click();
    EXPECT_FALSE(enabled("gbEventRange"));
    EXPECT_FALSE(enabled("bLoadExpData"));
    EXPECT_TRUE(enabled("bLoadFromMaskSim"));
    EXPECT_TRUE(enabled("coPMTarrangement"));
    EXPECT_TRUE(enabled("coAlgorithmSelector"));
    EXPECT_TRUE(enabled("bSimNneutr"));
    EXPECT_TRUE(enabled("iOFFPMT"));
    EXPECT_EQ(find<QComboBox>("coPMTarrangement")->currentIndex(), 0);
    EXPECT_FALSE(find<QCheckBox>("cbLoadExperimental")->isChecked());
    EXPECT_EQ(find<QLineEdit>("eEventsLoaded")->text(), "0");
    EXPECT_EQ(find<NumericEdit>("euseEventsTo")->text(), "20000");
    EXPECT_TRUE(find<QLineEdit>("eLoadedExpData")->text().isEmpty());
}

TEST_F(ExperimentalPageTest, RangeFieldCommitsWithItsMessage) {
    loadPositions();
    loadEvents(1234);
    // The page is brought to the front because a widget on a hidden tab page cannot take the
    // keyboard focus.
    f1()->pcMain()->setCurrentIndex(2);
    NumericEdit* from = find<NumericEdit>("eUseEventsFrom");
    from->setFocus();
    // Selecting the old text makes the typed characters replace it instead of being added to it.
    from->selectAll();
    // The commit rounds to the nearest whole number, so 2.6 becomes 3 where cutting off the
    // fraction would give 2. The -5 typed next is refused and falls back to 1, the first event.
    QTest::keyClicks(from, "2.6");
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_EQ(from->text(), "3");
    from->selectAll();
    QTest::keyClicks(from, "-5");
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_EQ(from->text(), "1");
    EXPECT_EQ(host.lastMessage(), "Number of events should be positive. Resetting");
}

TEST_F(ExperimentalPageTest, AutomaticEvaluationLocksTheStep) {
    QCheckBox* automatic = find<QCheckBox>("cbAutomaticArrayData");
    // setChecked emits toggled but not clicked, so the lock has to follow the state of the box and
    // not the mouse. Both fields are released together and locked together, the step by being
    // read-only and the symmetry by being disabled.
    automatic->setChecked(false);
    EXPECT_FALSE(find<NumericEdit>("eStep")->isReadOnly());
    EXPECT_TRUE(enabled("cbLoadedArraySymmetry"));
    automatic->setChecked(true);
    EXPECT_TRUE(find<NumericEdit>("eStep")->isReadOnly());
    EXPECT_FALSE(enabled("cbLoadedArraySymmetry"));
}

}  // namespace
}  // namespace zarp
