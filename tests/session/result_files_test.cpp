/*
 * Checks the texts and files that come out of saving results, and the refusals that stop a save.
 * SimWorld supplies a run state with a recording host; a test raises the result flags, queues an
 * answer for the save dialog, calls the save command and then looks at the file, the messages and
 * the dialogs. The text builders are called directly, and their output goes to a temporary file
 * only so that crlfLines can split it. A save command needs its result flag raised first, or it
 * refuses before any dialog opens.
 */
#include "session/result_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::crlfLines;
using testing_sim::SimWorld;
namespace fs = std::filesystem;

TEST(ResultHeader, VersionDateAndNumber) {
    // Hour, minute and second below ten show the zero padding of the time; the simulation number
    // is not padded.
    EXPECT_EQ(resultHeaderLine(LocalDateTime{2026, 12, 22, 9, 5, 7, 0}, 42),
              "> Program version: 062; Local date/time: 22-Dec-2026 09:05:07; Simulation #42");
}

TEST(SavePmtHits, FileLineByLineThenParametersBeside) {
    SimWorld w;
    w.s.settings.sim.SimNumber = 5;
    w.s.settings.sim.iSH = 1400;
    w.s.settings.sim.iSV = -300;
    // Hits counts the PMs from 1, so 12 lands in the first row of the table and 3456 in the
    // fourth.
    w.s.signals.Hits[1] = 12;
    w.s.signals.Hits[4] = 3456;
    w.s.pm.Active[2] = false;  // inactive PMs are written too
    w.s.flags.SingleResultShown = true;
    const std::string target = w.dayDir() + "/hits.dat";
    w.host.dialogAnswers.push_back(target);

    // The dialog starts in the day folder, but the current folder of the process must be the same
    // after the save as before it.
    const fs::path here = fs::current_path();
    const auto written = SavePmtHits(w.s);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, target);
    ASSERT_EQ(w.host.dialogs.size(), 1u);
    EXPECT_EQ(w.host.dialogs[0].title, "Save PMT hits");
    EXPECT_EQ(w.host.dialogs[0].filter, "Data file|*.dat|All files|*.*");
    EXPECT_EQ(w.host.dialogs[0].defaultExt, "dat");
    EXPECT_EQ(w.host.dialogs[0].initialDir, w.dayDir());
    EXPECT_EQ(fs::current_path(), here);

    const std::vector<std::string> want = {
        "> Program version: 062; Local date/time: 22-Dec-2026 10:30:15; Simulation #5",
        "> Distribution of PMT hits",
        "> Source X and Y: (um)",
        "> 1400 -300",
        "> ",
        "> Format: PMTcenter-X PMTcenter-Y Num_hits",
        "-1.95000000000000E+0004 -1.95000000000000E+0004 12",
        " 1.95000000000000E+0004 -1.95000000000000E+0004 0",
        "-1.95000000000000E+0004  1.95000000000000E+0004 0",
        " 1.95000000000000E+0004  1.95000000000000E+0004 3456",
    };
    // A positive coordinate has a blank where the minus sign would stand, so both signs give
    // columns of equal width.
    EXPECT_EQ(crlfLines(target), want);
    // Saved under this number: the set-up is written beside it and the number moves on.
    EXPECT_TRUE(fs::exists(fs::path(w.dayDir()) / "5.ini"));
    // The flag only marks the number as used up; ApplyPendingSimNumberAdvance acts on it later.
    EXPECT_TRUE(w.s.flags.AdvanceSimNumber);
}

TEST(SavePmtHits, RefusedAfterASettingChange) {
    SimWorld w;
    w.s.flags.SingleResultShown = true;
    w.host.dialogAnswers.push_back(w.dir.str() + "/first.dat");
    ASSERT_TRUE(SavePmtHits(w.s));
    // This clears the result flags, so the next save is refused before it asks for a file name and
    // the dialog count stays at one.
    InvalidateResults(w.s);
    EXPECT_FALSE(SavePmtHits(w.s));
    EXPECT_EQ(w.host.lastMessage(), "Data not ready or parameters were already changed!");
    EXPECT_EQ(w.host.dialogs.size(), 1u);  // no second dialog
}

TEST(SavePmtHits, CancelledDialogWritesNothing) {
    SimWorld w;
    w.s.flags.SingleResultShown = true;
    // No answer is queued, which the test host treats as a cancelled dialog. Cancelling is silent
    // and does not use up the simulation number.
    EXPECT_FALSE(SavePmtHits(w.s));
    EXPECT_FALSE(w.s.flags.AdvanceSimNumber);
    EXPECT_TRUE(w.host.messages.empty());
}

TEST(ResultFolder, NameAndSuffixRule) {
    std::set<std::string> present;
    // The name rule asks this predicate instead of the disk, so the set alone decides which
    // folders exist.
    auto exists = [&](const std::string& n) { return present.count(n) > 0; };
    EXPECT_EQ(resultFolderName(3, "22-Dec-2026", exists), "#3--22-Dec-2026");
    present.insert("#3--22-Dec-2026");
    EXPECT_EQ(resultFolderName(3, "22-Dec-2026", exists), "#3_1--22-Dec-2026");
    present.insert("#3_1--22-Dec-2026");
    // Leaves a gap: the plain name, _1 and _3 are taken, and the next name must be _2, the lowest
    // free suffix, not one past the highest.
    present.insert("#3_3--22-Dec-2026");
    EXPECT_EQ(resultFolderName(3, "22-Dec-2026", exists), "#3_2--22-Dec-2026");
    EXPECT_EQ(resultFolderName(4, "22-Dec-2026", exists), "#4--22-Dec-2026");
}

TEST(RunFiles, SummaryOfTheSourceLocation) {
    SimWorld w;
    auto& sim = w.s.settings.sim;
    sim.SimNumber = 9;
    sim.iSH = 1000;
    sim.iSV = -500;
    RepeatRunStats& r = w.s.repeat;
    r.events = 2;
    // RunX and RunY count from 0, unlike Hits, and r.events says how many of their entries are
    // listed.
    w.s.RunX[0] = 1010.0;
    w.s.RunY[0] = -490.0;
    w.s.RunX[1] = 990.5;
    w.s.RunY[1] = -510.25;
    // Means and deviations are rounded to whole um in the summary: 1000.25 gives 1000, -500.125
    // gives -500 and 13.79 gives 14. The single positions keep their full precision.
    r.meanX = 1000.25;
    r.meanY = -500.125;
    r.sigmaX = 13.79;
    r.sigmaY = 14.5;  // half to even
    r.fwhmX = 32;
    r.fwhmY = 34;
    const std::vector<std::string> want = {
        "Simulation # 9",
        "> Source X and Y: (um)",
        "> 1000 -500",
        "> ",
        "> Averaged reconstructed position:",
        "> 1000 -500",
        "> ",
        "> Standard deviations:",
        "> 14 14",
        "> ",
        "> Spatial resolution (assuming Gaussian distribution!):",
        "> (and NOT taking into account the distortion corrections)",
        "> 32 34",
        "> ",
        "> Reconstructed positions for 2 neutrons X, Y in um:",
        " 1.01000000000000E+0003 -4.90000000000000E+0002",
        " 9.90500000000000E+0002 -5.10250000000000E+0002",
    };
    w.dir.write("x.dat", runSummaryText(w.s));
    EXPECT_EQ(crlfLines(w.dir.str() + "/x.dat"), want);
    sim.cbApplyDistortionCorrection = true;
    w.dir.write("y.dat", runSummaryText(w.s));
    EXPECT_EQ(crlfLines(w.dir.str() + "/y.dat")[11],
              "> (and taking into account the distortion corrections)");
}

TEST(RunFiles, NoRegisteredEventsNoFile) {
    SimWorld w;
    w.s.flags.RepeatResultShown = true;
    w.s.settings.sim.cbResetEvents = false;
    const std::string target = w.dir.str() + "/events.dat";
    // An answer is queued so that the absent file cannot be put down to a cancelled dialog.
    w.host.dialogAnswers.push_back(target);
    EXPECT_FALSE(SaveReconstructionData(w.s));
    EXPECT_EQ(w.host.lastMessage(), "No events to save!");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(w.s.flags.AdvanceSimNumber);
}

TEST(RunFiles, RegisteredEventsWithEnergy) {
    SimWorld w;
    // The second, third and fourth arguments reach the file as X, Y and energy; the first and the
    // last two do not appear in it.
    w.s.events.records.emplace_back(1, 12.0, -3.5, 0.0, 0.0, 0.0);
    w.s.events.records.emplace_back(2, -1e5, 250.0, 1.0625, 0.0, 0.0);
    w.dir.write("e.dat", registeredEventsText(w.s));
    const std::vector<std::string> want = {
        "> X[um] Y[um] Energy",
        " 1.20000000000000E+0001 -3.50000000000000E+0000  0.00000000000000E+0000",
        "-1.00000000000000E+0005  2.50000000000000E+0002  1.06250000000000E+0000",
    };
    EXPECT_EQ(crlfLines(w.dir.str() + "/e.dat"), want);
}

TEST(RunFiles, SaveReconstructionDataRefusedWithoutResult) {
    SimWorld w;
    EXPECT_FALSE(SaveReconstructionData(w.s));
    EXPECT_EQ(w.host.lastMessage(), "Data not ready or parameters were already changed!");
    EXPECT_TRUE(w.host.dialogs.empty());
}

}  // namespace
}  // namespace zarp
