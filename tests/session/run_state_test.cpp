/*
 * Checks the bracket that BeginRun and EndRun put around a run, and the helpers that discard
 * results and count simulations and runs. All of them work on one shared RunState. BeginRun clears
 * the old results and marks the program busy, the run then raises its own result flags, and EndRun
 * frees the program, drops the results of a stopped run and puts back what the run may have
 * changed. The two calls must come in pairs and in that order.
 */
#include "session/run_state.h"

#include <gtest/gtest.h>

#include "support/test_host.h"

namespace zarp {
namespace {

TEST(RunBracket, BeginAndEndRun) {
    TestHost host;
    RunState s{host};
    s.flags.SingleResultShown = s.flags.RepeatResultShown = true;
    s.view.progressPercent = 70;
    // The map is filled with ones so that a zero found after BeginRun proves it was cleared.
    s.pm.PixelMap[3].assign(kPixelMapSide * kPixelMapSide, 1);

    BeginRun(s, 1);
    EXPECT_TRUE(s.flags.RunInProgress);
    EXPECT_FALSE(s.canStartRun());
    EXPECT_FALSE(s.flags.SingleResultShown);
    EXPECT_FALSE(s.flags.RepeatResultShown);
    EXPECT_TRUE(s.flags.SimulationMode);
    EXPECT_EQ(s.view.progressPercent, 0);
    EXPECT_EQ(s.pm.PixelMap[3][1234], 0);
    // The host is told about both ends of the run: true at the start, false at the end.
    EXPECT_EQ(host.bracket, std::vector<bool>{true});

    s.flags.RepeatResultShown = true;  // the run produced a result
    EndRun(s);
    EXPECT_FALSE(s.flags.RunInProgress);
    EXPECT_TRUE(s.flags.RepeatResultShown);
    EXPECT_EQ(host.bracket, (std::vector<bool>{true, false}));

    // Neither another kind of run nor a run in experimental mode changes the program's mode.
    BeginRun(s, 5);
    EXPECT_EQ(s.RunMode, 5);
    EXPECT_TRUE(s.flags.SimulationMode);
    EndRun(s);
    EXPECT_TRUE(s.flags.SimulationMode);
    s.flags.SimulationMode = false;
    BeginRun(s, 1);
    EXPECT_FALSE(s.flags.SimulationMode);
    EndRun(s);
}

TEST(RunBracket, EndRunRestoresTheAnodePitchOfTheRunStart) {
    TestHost host;
    RunState s{host};
    s.settings.det.iAnodePitch = 1500;
    // BeginRun remembers the pitch of 1500, so it has to come before the run changes it; EndRun
    // then writes 1500 over the 400.
    BeginRun(s, 2);
    s.settings.det.iAnodePitch = 400;  // changed by the run
    EndRun(s);
    EXPECT_EQ(s.settings.det.iAnodePitch, 1500);
}

TEST(RunBracket, StoppedRunLeavesNoResult) {
    TestHost host;
    RunState s{host};
    BeginRun(s, 1);
    s.flags.RepeatResultShown = true;
    s.flags.StopRequested = true;
    EndRun(s);
    // EndRun also uses up the stop request; left standing, it would carry over into the next run.
    EXPECT_FALSE(s.flags.StopRequested);
    EXPECT_FALSE(s.flags.RepeatResultShown);
}

TEST(RunBracket, InvalidateResults) {
    TestHost host;
    RunState s{host};
    // Each field starts away from its reset value, so every check below sees a real change.
    s.flags.SingleResultShown = s.flags.RepeatResultShown = s.flags.StretchReady = true;
    s.view.lrfLengthText = "4001";
    s.view.cbShowCorrectedEnabled = true;
    s.settings.sim.cbShowCorrected = true;
    s.RegisteredCount = 12;
    s.AngularNorm = 0.7;
    InvalidateResults(s);
    EXPECT_FALSE(s.saveHitsEnabled());
    EXPECT_FALSE(s.saveReconstructionEnabled());
    EXPECT_EQ(s.view.stretchCaption, "Strech data is NOT ready");
    EXPECT_EQ(s.view.lrfLengthText, "0");
    EXPECT_FALSE(s.view.cbShowCorrectedEnabled);
    EXPECT_FALSE(s.settings.sim.cbShowCorrected);
    EXPECT_EQ(s.RegisteredCount, 0);
    // With the angular response off, the normaliser returns to 1.0, the factor that changes
    // nothing.
    EXPECT_DOUBLE_EQ(s.AngularNorm, 1.0);

    // An active angular response keeps its normaliser.
    s.AngularNorm = 0.7;
    s.settings.sim.cbApplyAngular = true;
    InvalidateResults(s);
    EXPECT_DOUBLE_EQ(s.AngularNorm, 0.7);
}

TEST(RunBracket, SimNumberAdvance) {
    TestHost host;
    RunState s{host};
    s.settings.sim.SimNumber = 4;
    s.RunNumber = 3;
    // Without a pending advance the call does nothing, so 4 stays 4.
    ApplyPendingSimNumberAdvance(s);
    EXPECT_EQ(s.settings.sim.SimNumber, 4);
    s.flags.AdvanceSimNumber = true;
    ApplyPendingSimNumberAdvance(s);
    EXPECT_EQ(s.settings.sim.SimNumber, 5);
    // Simulation 4, run 3 becomes simulation 5, run 1. The flag is lowered as well, so a second
    // call would not advance again.
    EXPECT_EQ(s.RunNumber, 1);
    EXPECT_FALSE(s.flags.AdvanceSimNumber);
    AdvanceRunCounters(s);
    EXPECT_EQ(s.RunNumber, 2);
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

TEST(RunBracket, EndRunRestoresNavigationUnlessLockedOrShowingAResult) {
    struct Case {
        bool locked, singleShown;
        ViewMode after;
    };
    // Only the first case returns to navigation: a lock or a shown single result is enough to keep
    // the ruler.
    for (const Case& c : {Case{false, false, ViewMode::Navigation}, Case{true, false, ViewMode::Ruler},
                          Case{false, true, ViewMode::Ruler}}) {
        TestHost host;
        RunState s{host};
        s.detView.mode = ViewMode::Ruler;
        s.detView.cbLock = c.locked;
        BeginRun(s, 0);
        // Has to be set after BeginRun, which clears the flag.
        s.flags.SingleResultShown = c.singleShown;
        EndRun(s);
        EXPECT_EQ(s.detView.mode, c.after);
    }
}

}  // namespace
}  // namespace zarp
