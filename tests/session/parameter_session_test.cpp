#include "session/parameter_session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "persistence/parameter_side_files.h"
#include "persistence/user_defaults.h"
#include "session/main_fields.h"
#include "session/pm_response_commands.h"
#include "session/session.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace fs = std::filesystem;

namespace zarp {
namespace {

// One program run in a temporary program folder, started with scripted answers.
struct ProgramRun {
    TestHost host;
    RunState state{host};
    explicit ProgramRun(const TempDir& dir, std::deque<bool> answers = {}) {
        host.answers = std::move(answers);
        initialiseMainWindowState(state, dir.str());
        runStartupSequence(state);
    }
};

std::string lastFile(const TempDir& dir) {
    return (dir.path() / "LAST" / kLastParametersFile).string();
}

// A set-up kept by an earlier run: its exit saved 4321 photons per neutron and 42 neutrons, and the
// switch "Always load parameters on program start" with the user defaults.
void keepEarlierSetup(const TempDir& dir, bool alwaysLoad) {
    ProgramRun earlier(dir);
    earlier.state.settings.menu.Alwaysloadparametersonprogramstart1 = alwaysLoad;
    commitField(earlier.state, "iNE", "4321");
    commitField(earlier.state, "iNN", "42");
    saveParametersAndExit(earlier.state);
    ASSERT_TRUE(fs::exists(lastFile(dir)));
}

TEST(LastParameters, OfferedAtStartUp) {
    struct Case {
        const char* name;
        std::deque<bool> answers;
        bool alwaysLoad;
        bool asked;
        int32_t iNE;
    };
    const Case cases[] = {
        {"answered No", {false}, false, true, 250000},
        {"answered Yes", {true}, false, true, 4321},
        {"always loaded", {}, true, false, 4321},
    };
    for (const Case& c : cases) {
        TempDir dir;
        keepEarlierSetup(dir, c.alwaysLoad);
        ProgramRun run(dir, c.answers);
        const bool asked = !run.host.questions.empty() && run.host.questions.front() == "Load last save?";
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(run.state.settings.sim.iNE, c.iNE) << c.name;
        EXPECT_TRUE(run.host.messages.empty()) << c.name << ": " << run.host.lastMessage();
        // Start-up still ends with the dated data folder as the work folder.
        EXPECT_EQ(fs::path(run.state.WorkDir).parent_path(), dir.path() / "Data") << c.name;
    }
    // Without a kept set-up nothing is asked.
    TempDir dir;
    ProgramRun run(dir);
    EXPECT_TRUE(run.host.questions.empty());
}

TEST(LastParameters, SaveAndExitReplacesLast) {
    TempDir dir;
    dir.write("LAST/LastSavedParameters.ini", "old\r\n");
    dir.write("LAST/PMTgains.cfg", "stale side file\r\n");
    dir.write("LAST2/DisabledPMTs.cfg", "left by an interrupted exit\r\n");
    ProgramRun run(dir);
    commitField(run.state, "iNN", "77");
    run.state.settings.menu.Saveplacementonexit1 = false;
    saveParametersAndExit(run.state);
    EXPECT_TRUE(run.state.flags.CloseRequested);
    EXPECT_TRUE(run.host.messages.empty()) << run.host.lastMessage();
    EXPECT_FALSE(fs::exists(dir.path() / "LAST2"));
    EXPECT_FALSE(fs::exists(dir.path() / "LAST" / "PMTgains.cfg"));
    EXPECT_FALSE(fs::exists(dir.path() / "LAST" / "DisabledPMTs.cfg"));
    EXPECT_EQ(dir.read("LAST/LastSavedParameters.ini"), parameterFileText(run.state));
    EXPECT_TRUE(fs::exists(dir.path() / "Defaults" / kUserDefaultsFile));
    EXPECT_FALSE(fs::exists(dir.path() / "Defaults" / kPlacementFile));

    ProgramRun next(dir, {true});
    EXPECT_EQ(next.state.settings.sim.iNN, 77);
}

TEST(LastParameters, CloseBoxAsksToRememberParameters) {
    struct Case {
        const char* name;
        bool alwaysSave;
        std::deque<bool> answers;
        bool asked, kept;
    };
    const Case cases[] = {
        {"answered Yes", false, {true}, true, true},
        {"answered No", false, {false}, true, false},
        {"always saved", true, {}, false, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ProgramRun run(dir);
        run.state.settings.menu.Alwayssaveparametersonexit1 = c.alwaysSave;
        run.host.answers = c.answers;
        run.host.questions.clear();
        EXPECT_TRUE(closeMainWindow(run.state)) << c.name;
        EXPECT_EQ(!run.host.questions.empty() && run.host.questions.back() == "Remember parameters?", c.asked)
            << c.name;
        EXPECT_EQ(fs::exists(lastFile(dir)), c.kept) << c.name;
        EXPECT_TRUE(fs::exists(dir.path() / "Defaults" / kUserDefaultsFile)) << c.name;
    }
    // A run in progress keeps the window open and asks nothing.
    TempDir dir;
    ProgramRun run(dir);
    run.state.flags.RunInProgress = true;
    run.host.questions.clear();
    EXPECT_FALSE(closeMainWindow(run.state));
    EXPECT_TRUE(run.host.questions.empty());
}

TEST(ParameterMenu, SaveDialogAndLoadResetsToStartUpDefaults) {
    TempDir dir;
    ProgramRun run(dir);
    const std::string path = (dir.path() / "Data" / "mine.ini").string();
    run.host.dialogAnswers = {path};
    ASSERT_TRUE(saveParametersFromMenu(run.state));
    ASSERT_EQ(run.host.dialogs.size(), 1u);
    const FileDialogRequest& r = run.host.dialogs[0];
    EXPECT_EQ(r.title, "Save parameter file");
    EXPECT_EQ(r.filter, "Parameter file|*.ini|All files|*.*");
    EXPECT_EQ(r.defaultExt, "ini");
    EXPECT_EQ(fs::path(r.initialDir), dir.path() / "Data");
    EXPECT_EQ(readTextFile(path), parameterFileText(run.state));

    // A file that names only the photons: everything else comes back at its start-up value.
    dir.write("Data/photons.ini", "ZARP config file\r\nProgram version: 062\r\n\r\nNphotons\r\n999\r\n");
    commitField(run.state, "iNN", "55");
    setChoice(run.state, "cbDrift", 1);
    setChoice(run.state, "cbUseRan2", 1);
    run.host.dialogAnswers = {(dir.path() / "Data" / "photons.ini").string()};
    ASSERT_TRUE(loadParametersFromMenu(run.state));
    EXPECT_EQ(run.host.dialogs.back().title, "Load parameter file");
    EXPECT_EQ(run.state.settings.sim.iNE, 999);
    EXPECT_EQ(run.state.settings.sim.iNN, 100);
    EXPECT_FALSE(run.state.settings.sim.cbDrift);
    // The generator in force is the one the boxes show: the default one, as at start-up.
    EXPECT_TRUE(run.state.settings.sim.cbRndDefault);
    EXPECT_FALSE(run.state.settings.sim.cbUseRan2);
    EXPECT_FALSE(run.state.rng.UseRan2);
    EXPECT_EQ(run.state.pm.Count, 4);

    // A cancelled dialog changes nothing.
    commitField(run.state, "iNN", "66");
    ASSERT_FALSE(loadParametersFromMenu(run.state));
    EXPECT_EQ(run.state.settings.sim.iNN, 66);
}

// A spectrum loaded before stays with the set-up it came with: a file that does not name one leaves
// none loaded, so "Single photoelectron PHS" cannot be switched on with a spectrum the next save
// cannot copy (it has no file name any more).
TEST(ParameterMenu, LoadForgetsASpectrumTheFileDoesNotName) {
    TempDir dir;
    ProgramRun run(dir);
    dir.write("Data/phs.dat", "0.5 1\r\n1 2\r\n1.5 1\r\n");
    ASSERT_TRUE(LoadPhs(run.state, (dir.path() / "Data" / "phs.dat").string()));
    ASSERT_TRUE(controlEnabled(run.state, "cbPHS"));
    dir.write("Data/photons.ini", "ZARP config file\r\nProgram version: 062\r\n\r\nNphotons\r\n999\r\n");
    run.host.dialogAnswers = {(dir.path() / "Data" / "photons.ini").string()};
    ASSERT_TRUE(loadParametersFromMenu(run.state));
    EXPECT_FALSE(run.state.settings.sim.cbUsePHS);
    EXPECT_EQ(run.state.settings.optics.ePHSfilename, "");
    EXPECT_FALSE(run.state.flags.PhsLoaded);
    EXPECT_TRUE(run.state.optics.PhsTable.empty());
    EXPECT_FALSE(controlEnabled(run.state, "cbPHS"));
    EXPECT_FALSE(controlEnabled(run.state, "cbUsePHS"));
}

}  // namespace
}  // namespace zarp
