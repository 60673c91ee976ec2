/*
 * Drives the processing tab by itself, with no main window, on a hand-built run state, and checks
 * what its controls write into that state and what they show. The fixture writes a two-event file
 * and describes it in the state. Each test then builds a tab on that state, works its check boxes
 * and buttons, and reads the result from the state, the host's last message or the list widget.
 */
#include "ui/process_tab.h"

#include <gtest/gtest.h>
#include <QListWidget>

#include "reconstruction/cog.h"
#include "support/recording_bus.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// The tab alone on a state in experimental-data mode with four PMs and a small events file.
struct ProcessTabTest : ::testing::Test {
    TempDir dir;
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    std::vector<QString> selected;

    void SetUp() override {
        s.ProgramDir = dir.str();
        s.pm.Count = 4;
        // Row i - 1 holds the centre of PM i, because the PM arrays are used from index 1 here.
        const double c[4][2] = {{-19500, -19500}, {19500, -19500}, {-19500, 19500}, {19500, 19500}};
        for (int i = 1; i <= 4; ++i) {
            s.pm.X[i] = c[i - 1][0];
            s.pm.Y[i] = c[i - 1][1];
            s.pm.Active[i] = true;
        }
        s.flags.SimulationMode = false;
        dir.write("ev.dat", "PM1 PM2 PM3 PM4\r\n100 0 0 0\r\n10 10 10 10\r\n");
        s.eventSet.FileName = (dir.path() / "ev.dat").string();
        // The first line of the file holds column names, so skipping one line leaves the two rows
        // that EventCount states.
        s.eventSet.HeaderLines = 1;
        s.eventSet.EventCount = 2;
        s.eventSet.MaxSignal = 100;
    }
};

TEST_F(ProcessTabTest, OneAlgorithmIsAlwaysChecked) {
    ProcessTab tab(s, bus);
    EXPECT_TRUE(tab.cbUseOnlyCoG()->isChecked());
    tab.cbUseML()->setChecked(true);
    EXPECT_EQ(s.process.Method, kMaximumLikelihood);
    EXPECT_EQ(s.settings.sim.coAlgorithmSelector, kMaximumLikelihood);
    EXPECT_FALSE(tab.cbUseOnlyCoG()->isChecked());
    // Unchecking the checked one checks it again.
    tab.cbUseML()->setChecked(false);
    EXPECT_TRUE(tab.cbUseML()->isChecked());
    tab.cbUseLS()->setChecked(true);
    EXPECT_EQ(s.settings.sim.coAlgorithmSelector, kLeastSquares);
    EXPECT_FALSE(tab.cbUseML()->isChecked());
}

TEST_F(ProcessTabTest, ProcessDataFillsTheChiSquareListAndAsksForTheLrf) {
    ProcessTab tab(s, bus);
    // The tab asks for a page change through this callback, so recording the captions replaces a
    // real page control.
    tab.selectTab = [this](const QString& c) { selected.push_back(c); };
    tab.bProcessIterationData()->click();
    EXPECT_EQ(s.events.records.size(), 2u);
    auto* memo = tab.findChild<QListWidget*>("Memo1");
    ASSERT_NE(memo, nullptr);
    ASSERT_EQ(memo->count(), 1);
    EXPECT_EQ(memo->item(0)->text(), "n/a - define LRF first!");
    // ML without an LRF: the message and the LRF tab.
    tab.cbUseML()->setChecked(true);
    tab.bProcessIterationData()->click();
    EXPECT_EQ(host.lastMessage(), "Light Response Function  is not provided!");
    // Comparing with a one-element list also proves that the first click, made with centre of
    // gravity, asked for no tab.
    EXPECT_EQ(selected, std::vector<QString>{"    LRF    "});
}

TEST_F(ProcessTabTest, StopButtonIsTheRunsStopRequest) {
    ProcessTab tab(s, bus);
    tab.spStopProcess()->setChecked(true);
    EXPECT_TRUE(s.process.spStopProcess);
    // A run releases it.
    tab.bProcessIterationData()->click();
    EXPECT_FALSE(tab.spStopProcess()->isChecked());
}

}  // namespace
}  // namespace zarp
