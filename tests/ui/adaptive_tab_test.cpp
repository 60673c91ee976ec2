/*
 * Drives the adaptive algorithms tab through its widgets and checks what it writes back to the
 * fields, the enabled states and the host's messages. The fixture owns the run state that the tab
 * works on, so a test may change that state directly, before building the tab or followed by
 * refresh(). The scripted host and bus take the place of the program, and no iteration succeeds
 * here: the perform and undo tests cover the refusals.
 */
#include "ui/adaptive_tab.h"

#include <gtest/gtest.h>

#include "session/iteration_commands.h"
#include "support/recording_bus.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// The tab alone on a state in experimental-data mode with four PMs and a small events file.
struct AdaptiveTabTest : ::testing::Test {
    // Declaration order matters: s is built on host, so host must come before it.
    TempDir dir;
    TestHost host;
    RunState s{host};
    RecordingBus bus;

    void SetUp() override {
        s.ProgramDir = dir.str();
        s.pm.Count = 4;
        for (int i = 1; i <= 4; ++i) s.pm.Active[i] = true;
        s.flags.SimulationMode = false;
        dir.write("ev.dat", "PM1 PM2 PM3 PM4\r\n100 0 0 0\r\n10 10 10 10\r\n");
        s.eventSet.FileName = (dir.path() / "ev.dat").string();
        // The line of PM names is skipped, which leaves the two events counted below; 100 is the
        // largest signal among them.
        s.eventSet.HeaderLines = 1;
        s.eventSet.EventCount = 2;
        s.eventSet.MaxSignal = 100;
    }
};

TEST_F(AdaptiveTabTest, FieldsShowAndCommitTheSettings) {
    AdaptiveTab tab(s, bus);
    for (const char* name :
         {"iNumIter", "iAdjPoints", "eWeightFrommax", "iWeightMinimum", "iAdjPoints2",
          "iWeightReplacementLeft", "iWeightReplacementRight", "eGOmin", "eGOmax", "iSigmaLimit"})
        ASSERT_NE(tab.edit(name), nullptr) << name;
    EXPECT_EQ(tab.edit("eGOmax")->text(), "20000");
    EXPECT_FALSE(tab.edit("iSigmaLimit")->isEnabled());
    tab.edit("iNumIter")->setText("x");
    // The commit signal is emitted by hand, as no key press or focus change happens here. The text
    // "x" is no number, so the field goes back to 1.
    Q_EMIT tab.edit("iNumIter")->commitRequested(tab.edit("iNumIter"));
    EXPECT_EQ(tab.edit("iNumIter")->text(), "1");
    EXPECT_EQ(host.lastMessage(), "Invalid input!");

    tab.check("cbIgnoreDirectInput")->setChecked(true);
    EXPECT_FALSE(tab.check("cbDynamic")->isChecked());
    tab.check("cbCalculateSigmas")->setChecked(true);
    EXPECT_TRUE(tab.edit("iSigmaLimit")->isEnabled());
    s.lrf.UseIndividual = true;
    // The state was changed behind the tab's back, so the box follows only after a refresh.
    tab.refresh();
    EXPECT_FALSE(tab.check("cbDoGainFactorOptimization")->isEnabled());
}

TEST_F(AdaptiveTabTest, PerformIterationsWithoutAnLrfShowsTheMessage) {
    AdaptiveTab tab(s, bus);
    EXPECT_EQ(AdaptiveTab::caption(), "     Adaptive algorithms     ");
    EXPECT_FALSE(tab.bUndoIteration()->isEnabled());
    EXPECT_FALSE(tab.sbStopIterations()->isEnabled());
    tab.bPerformIterations()->click();
    EXPECT_EQ(host.lastMessage(), kNoZeroIterationLrf);
    EXPECT_FALSE(tab.bPerformIterations()->isChecked());
    EXPECT_FALSE(tab.bUndoIteration()->isEnabled());
    EXPECT_EQ(tab.pbExp()->value(), 0);
}

TEST_F(AdaptiveTabTest, UndoWithoutASnapshotGivesItsCode) {
    // Set before the tab is built, which takes its enabled states from the view state; the button
    // is then usable although no iteration has left anything to undo.
    s.expView.bUndoIterationEnabled = true;
    AdaptiveTab tab(s, bus);
    ASSERT_TRUE(tab.bUndoIteration()->isEnabled());
    tab.bUndoIteration()->click();
    EXPECT_EQ(host.lastMessage(), "Undo failed with error code 1");
}

}  // namespace
}  // namespace zarp
