/*
 * Takes the program from start-up to exit inside a temporary program folder. Start-up creates the
 * dated data folder, picks the next free log name and reads the defaults and window placement; the
 * exit paths and menu commands write those files back. ProgramRun does the two start-up steps in
 * their required order, after which a test changes the state or the host and calls the command it
 * is about. The files on disk are what links one start to the next, so several ProgramRun objects
 * on one folder act as successive starts.
 */
#include "session/session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/text_format.h"
#include "persistence/user_defaults.h"
#include "session/repeated_events.h"
#include "session/result_files.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace fs = std::filesystem;

namespace zarp {
namespace {

// One program run in a temporary program folder: window creation, then start-up.
struct ProgramRun {
    // Declared before state, which is built from a reference to it: members are constructed in
    // this order and destroyed in reverse.
    TestHost host;
    RunState state{host};
    bool started = false;
    explicit ProgramRun(const TempDir& dir, const LocalDateTime& clock = {2026, 12, 22, 10, 30, 15, 0}) {
        // The clock has to be set before start-up, which takes the date of the data folder and the
        // time in the log heading from it.
        host.clock = clock;
        initialiseMainWindowState(state, dir.str());
        started = runStartupSequence(state);
    }
};

// Builds the text of a defaults file: three lines of switches, the first being
// Saveplacementonexit1, then one line with the date serial in exponent form and the simulation
// number.
std::string defaultsText(const LocalDateTime& day, int sim) {
    return "1\r\n0\r\n0\r\n" + formatSci23(static_cast<double>(dateSerial(day))) + " " + std::to_string(sim) +
           "\r\n";
}

TEST(Startup, DatedFolderAndAutologNumbers) {
    TempDir dir;
    const fs::path here = fs::current_path();
    {
        ProgramRun first(dir);
        ASSERT_TRUE(first.started);
        EXPECT_EQ(fs::path(first.state.WorkDir), dir.path() / "Data" / "22-Dec-2026");
        EXPECT_EQ(fs::path(first.state.AutoLog), dir.path() / "Data" / "22-Dec-2026" / "autolog1.rtf");
        EXPECT_EQ(fs::current_path(), here);
        std::string rtf = dir.read("Data/22-Dec-2026/autolog1.rtf");
        EXPECT_NE(rtf.find("Single point simulation log; Initiated on 22-Dec-2026 10:30:15"),
                  std::string::npos);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    }
    // Same folder and same day: autolog1.rtf is already there, so the log gets the next number
    // instead of overwriting it.
    ProgramRun second(dir);
    EXPECT_EQ(fs::path(second.state.AutoLog).filename(), "autolog2.rtf");
    // A new day, a new folder and numbering from 1.
    ProgramRun nextDay(dir, {2026, 12, 23, 8, 0, 0, 0});
    EXPECT_EQ(fs::path(nextDay.state.AutoLog), dir.path() / "Data" / "23-Dec-2026" / "autolog1.rtf");
}

// The batch program and worker threads share the process, so nothing in a program run may move its
// current folder or lean on it: every file lands below the program folder, whatever folder the process
// was started in.
TEST(Startup, ProgramRunLeavesTheCurrentFolderAlone) {
    TempDir program;
    TempDir elsewhere;
    // Restores the current folder even when an ASSERT leaves the test early. It is declared after
    // both TempDir objects and so destroyed before them, which takes the process out of the
    // elsewhere folder before that folder's own object is destroyed.
    struct BackHome {
        fs::path home = fs::current_path();
        ~BackHome() {
            // The overload with an error code does not throw for a folder that cannot be entered,
            // and an exception leaving a destructor would end the program.
            std::error_code ec;
            fs::current_path(home, ec);
        }
    } backHome;
    fs::current_path(elsewhere.path());

    ProgramRun run(program);
    ASSERT_TRUE(run.started);
    RunState& s = run.state;
    const fs::path day = program.path() / "Data" / "22-Dec-2026";
    // An autosaved repeated run, then its result saved where the dialog says.
    s.settings.menu.Autosafe2 = true;
    s.settings.sim.iNN = 3;
    // Read before the run and the save, because saved results use up the number and the folder is
    // named after the one in force at the run.
    const int32_t sim = s.settings.sim.SimNumber;
    ASSERT_TRUE(SimulateNEventsCommand(s));
    run.host.dialogAnswers.push_back((day / "events.dat").string());
    ASSERT_TRUE(SaveReconstructionData(s));

    EXPECT_EQ(fs::current_path(), elsewhere.path());
    // A file written through a relative path would turn up here.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // For simulation number 1 this is the folder #1--22-Dec-2026.
    const fs::path autosaved = day / ("#" + std::to_string(sim) + "--22-Dec-2026");
    for (const fs::path& p : {day / "autolog1.rtf", autosaved / "SingleLocation.dat",
                              autosaved / (std::to_string(sim) + ".ini"), day / "events.dat"})
        EXPECT_TRUE(fs::is_regular_file(p)) << p;
}

TEST(Startup, DefaultsOfTodayAndOfYesterday) {
    struct Case {
        LocalDateTime written;
        int sim;
    };
    // The number 7 counts only for the day it was written. A file of the 22nd gives 7 back, while
    // one of the 21st makes the numbering start again at 1.
    for (const Case& c : {Case{{2026, 12, 22}, 7}, Case{{2026, 12, 21}, 1}}) {
        TempDir dir;
        dir.write("Defaults/UserDefaultConfig.ini", defaultsText(c.written, 7));
        ProgramRun run(dir);
        EXPECT_EQ(run.state.settings.sim.SimNumber, c.sim);
    }
}

TEST(Startup, ShortAndMissingFilesLeaveTheFormDefaults) {
    TempDir dir;
    // The file ends after its first switch. That switch is still taken over, and the simulation
    // number, which is missing, stays at 1.
    dir.write("Defaults/UserDefaultConfig.ini", "0\r\n");
    dir.write("Defaults/WindowsData.ini", "15 25\r\n1 2\r\n");  // line 2 lacks its size
    ProgramRun run(dir);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.state.settings.menu.Saveplacementonexit1);
    EXPECT_EQ(run.state.settings.sim.SimNumber, 1);
    EXPECT_EQ(run.host.windows[0].left, 15);
    EXPECT_EQ(run.host.windows[0].top, 25);
    // Window 0 is content with the two numbers on its line, but window 1 also needs a size. Its
    // line is not applied in part, so left stays 0 and does not become 1.
    EXPECT_EQ(run.host.windows[1].left, 0);

    TempDir empty;
    ProgramRun plain(empty);
    EXPECT_TRUE(plain.started);
    EXPECT_EQ(plain.host.placementApplied, 0);  // no Defaults folder: nothing read
    EXPECT_TRUE(plain.state.settings.menu.Saveplacementonexit1);
}

TEST(Startup, StateAfterStartup) {
    TempDir dir;
    ProgramRun run(dir);
    const auto& s = run.state;
    EXPECT_FALSE(s.flags.StartingUp);
    EXPECT_FALSE(s.flags.RunInProgress);
    EXPECT_TRUE(s.flags.SimulationMode);
    EXPECT_EQ(s.settings.det.coPMTarrangement, 1);
    EXPECT_EQ(s.pm.Count, 4);
    EXPECT_EQ(s.settings.det.ePixels, "3600");
    EXPECT_EQ(s.settings.det.ePixelSize, "600");
    // Index 140 lies far beyond the 4 PMs in use: the gains start at 1 there too, not just for the
    // present array.
    EXPECT_EQ(s.pm.Gain[140], 1.0);
    EXPECT_EQ(s.pm.AreaFile[1], -1);
    EXPECT_EQ(s.pm.CutOff[1], 1e10);
    EXPECT_TRUE(run.host.messages.empty());
}

TEST(Startup, StartSeedComesFromTheUtcTimeOfDay) {
    TempDir dir;
    TestHost host;
    // The two clocks differ by an hour so that the source of the seed shows: local time would give
    // 41415000 ms instead of 37815000.
    host.clock = {2026, 12, 22, 11, 30, 15, 0};     // local time, one hour east of Greenwich
    host.utcClock = {2026, 12, 22, 10, 30, 15, 0};  // 37815000 ms since midnight: start seed 40424240
    RunState s{host};
    initialiseMainWindowState(s, dir.str());
    ASSERT_TRUE(runStartupSequence(s));
    EXPECT_EQ(s.settings.sim.seSeed, 40424240);
    // The generator must start from the same number that the settings show, or a run could not be
    // repeated from the displayed seed.
    EXPECT_EQ(s.rng.LcgSeed, 40424240u);
}

TEST(Startup, SmallScreenOnlyWarns) {
    TempDir dir;
    TestHost host;
    host.screen = 768;
    RunState s{host};
    initialiseMainWindowState(s, dir.str());
    // The warning does not stop the program: start-up still returns true, unlike the folder
    // failure in the next test.
    EXPECT_TRUE(runStartupSequence(s));
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Current screen resolution is below the minimum requirement!"});
}

TEST(Startup, DataFolderThatCannotBeCreatedStopsStartup) {
    TempDir dir;
    dir.write("Data", "a file where the folder should be");
    TestHost host;
    RunState s{host};
    initialiseMainWindowState(s, dir.str());
    EXPECT_FALSE(runStartupSequence(s));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind("Cannot create folder", 0), 0u);
    // The flag has to be lowered on the failure path too, or the state would claim to be starting
    // up for good.
    EXPECT_FALSE(s.flags.StartingUp);
}

TEST(ExitPaths, NoSavesJustExitWritesOnlyTheDefaults) {
    TempDir dir;
    ProgramRun run(dir);
    run.state.settings.sim.SimNumber = 12;
    exitWithoutSaving(run.state);
    EXPECT_TRUE(run.state.flags.CloseRequested);
    // The whole file is compared: the switches 1, 0 and 0, the serial of the current day and the
    // number 12.
    EXPECT_EQ(dir.read("Defaults/UserDefaultConfig.ini"), defaultsText({2026, 12, 22}, 12));
    // Saving the placement is switched on by default, yet this way out skips it.
    EXPECT_FALSE(fs::exists(dir.path() / "Defaults" / "WindowsData.ini"));
}

TEST(ExitPaths, CloseBox) {
    TempDir dir;
    ProgramRun run(dir);
    // Raising the flag by hand stands for a run under way. The refused close must leave no trace,
    // neither a close request nor a Defaults folder.
    run.state.flags.RunInProgress = true;
    EXPECT_FALSE(closeMainWindow(run.state));  // a run owns the program
    EXPECT_FALSE(run.state.flags.CloseRequested);
    EXPECT_FALSE(fs::exists(dir.path() / "Defaults"));

    run.state.flags.RunInProgress = false;
    run.host.windows[2] = {40, 50, 640, 480, true, true};
    EXPECT_TRUE(closeMainWindow(run.state));
    EXPECT_TRUE(run.state.flags.CloseRequested);
    EXPECT_TRUE(fs::exists(dir.path() / "Defaults" / "UserDefaultConfig.ini"));
    std::string place = dir.read("Defaults/WindowsData.ini");
    // Each of these windows has a line with left, top, width and height: the zeros belong to
    // window 1, the line after them to window 2.
    EXPECT_NE(place.find("\r\n0 0 0 0\r\n40 50 640 480\r\n"), std::string::npos);

    // With "Always save placement of windows on exit" unchecked the placement file stays as it was.
    TempDir other;
    ProgramRun run2(other);
    run2.state.settings.menu.Saveplacementonexit1 = false;
    EXPECT_TRUE(closeMainWindow(run2.state));
    EXPECT_FALSE(fs::exists(other.path() / "Defaults" / "WindowsData.ini"));
    // The unchecked switch itself is still saved, as the first line of the defaults, so it holds
    // at the next start.
    EXPECT_EQ(other.read("Defaults/UserDefaultConfig.ini").substr(0, 3), "0\r\n");
}

TEST(ExitPaths, DefaultsWrittenAtExitAreReadAtTheNextStart) {
    TempDir dir;
    {
        ProgramRun run(dir);
        run.state.settings.sim.SimNumber = 41;
        run.state.flags.AdvanceSimNumber = true;  // results were saved under 41
        run.state.settings.menu.Alwayssaveparametersonexit1 = true;
        // The pending advance exists only in memory, so the exit has to apply it before writing
        // the defaults: 41 becomes 42. The next start falls on the same day and therefore keeps
        // 42.
        closeMainWindow(run.state);
    }
    ProgramRun next(dir);
    EXPECT_EQ(next.state.settings.sim.SimNumber, 42);
    EXPECT_TRUE(next.state.settings.menu.Alwayssaveparametersonexit1);
}

TEST(SettingsMenu, PlacementNowResetAndSaveLog) {
    TempDir dir;
    ProgramRun run(dir);
    run.host.windows[5] = {7, 8, 0, 0, true, false};
    saveWindowPlacementNow(run.state);
    // The placement is written at once, without waiting for the exit.
    EXPECT_EQ(parsePlacement(dir.read("Defaults/WindowsData.ini"))[5].left, 7);

    resetWindowPositions(run.state);
    // The reset returns to the built-in positions, not to the file just saved, which holds 7 for
    // this window.
    EXPECT_EQ(run.host.windows[5].left, 0);
    EXPECT_EQ(run.host.windows[2].width, 600);

    run.host.dialogAnswers.push_back((dir.path() / "mylog.rtf").string());
    saveLogAs(run.state);
    ASSERT_EQ(run.host.dialogs.size(), 1u);
    EXPECT_EQ(run.host.dialogs[0].title, "Save log text");
    EXPECT_EQ(run.host.dialogs[0].filter, "Rich text|*.rtf|All files|*.*");
    EXPECT_EQ(run.host.dialogs[0].defaultExt, "rtf");
    // The dialog opens in the dated folder, although the answer given places the log elsewhere.
    EXPECT_EQ(fs::path(run.host.dialogs[0].initialDir), dir.path() / "Data" / "22-Dec-2026");
    EXPECT_NE(dir.read("mylog.rtf").find("Initiated on"), std::string::npos);

    // The only queued answer was used up by the first save, so this dialog counts as cancelled.
    saveLogAs(run.state);  // cancelled: nothing written, no message
    EXPECT_TRUE(run.host.messages.empty());
}

TEST(SettingsMenu, ProcessorsAndUnityGains) {
    TempDir dir;
    ProgramRun run(dir);
    run.host.processors = 12;
    showProcessorCount(run.state);
    EXPECT_EQ(run.state.settings.sim.eCPUcores, "12");
    run.state.pm.Gain[3] = 2.5;
    run.state.flags.SingleResultShown = true;
    setAllGainsToUnity(run.state);
    EXPECT_EQ(run.state.pm.Gain[3], 1.0);
    // The shown result was obtained with the old gains, so changing them has to withdraw it;
    // otherwise it could be saved beside settings that did not produce it.
    EXPECT_FALSE(run.state.flags.SingleResultShown);
}

}  // namespace
}  // namespace zarp
