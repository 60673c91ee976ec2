#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>

#include <filesystem>
#include <fstream>

#include "persistence/parameter_side_files.h"
#include "program_fixture.h"
#include "session/parameter_file.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace fs = std::filesystem;

namespace zarp {
namespace {

class ParameterMenu : public ProgramFixture {
protected:
    QAction* action(const char* name) {
        QAction* a = program->mainWindow()->action(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
};

TEST_F(ParameterMenu, SaveThenLoadShowsTheLoadedSetup) {
    EXPECT_EQ(action("Saveparameters1")->text(), "Save parameters");
    EXPECT_EQ(action("Loadparameters1")->text(), "Load parameters");
    RunState& s = program->state();
    s.settings.sim.iNN = 250;
    const std::string path = (dir.path() / "set.ini").string();
    host.dialogAnswers = {path};
    action("Saveparameters1")->trigger();
    ASSERT_TRUE(fs::exists(path));

    s.settings.sim.iNN = 12;
    program->mainWindow()->refresh();
    host.dialogAnswers = {path};
    action("Loadparameters1")->trigger();
    EXPECT_EQ(s.settings.sim.iNN, 250);
    EXPECT_EQ(program->mainWindow()->edit("iNN")->text(), "250");
}

TEST_F(ParameterMenu, SwitchesInvertTheirSettings) {
    struct Case {
        const char* name;
        const char* caption;
        bool MenuSettings::*field;
    };
    for (const Case& c :
         {Case{"Alwayssaveparametersonexit1", "   Always save parameters on exit",
               &MenuSettings::Alwayssaveparametersonexit1},
          Case{"Alwaysloadparametersonprogramstart1", "   Always load parameters on program start",
               &MenuSettings::Alwaysloadparametersonprogramstart1},
          Case{"Autosafe2", "   Autosave", &MenuSettings::Autosafe2}}) {
        QAction* a = action(c.name);
        EXPECT_EQ(a->text(), c.caption);
        const bool before = program->state().settings.menu.*c.field;
        EXPECT_EQ(a->isChecked(), before) << c.name;
        a->trigger();
        EXPECT_EQ(program->state().settings.menu.*c.field, !before) << c.name;
    }
}

TEST_F(ParameterMenu, NoSavesJustExitWritesOnlyTheUserDefaults) {
    QAction* a = action("Exitwithoutconfigsafe1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), "No saves, just exit");
    a->trigger();
    EXPECT_TRUE(program->quitting());
    EXPECT_TRUE(fs::exists(dir.path() / "Defaults" / "UserDefaultConfig.ini"));
    EXPECT_FALSE(fs::exists(dir.path() / "Defaults" / "WindowsData.ini"));
    EXPECT_FALSE(fs::exists(dir.path() / "LAST"));
}

TEST_F(ParameterMenu, SafeParametersAndExitKeepsTheSetupInLast) {
    QAction* a = action("Exitwithconfigsafe1");
    EXPECT_EQ(a->text(), "Safe parameters and exit");
    a->trigger();
    EXPECT_TRUE(program->quitting());
    EXPECT_TRUE(fs::exists(dir.path() / "LAST" / kLastParametersFile));
    EXPECT_FALSE(fs::exists(dir.path() / "LAST2"));
}

// A file switches on the capture, track, diffusion and wavelength options: their boxes show what the
// file says and can be used, and saving again writes the file's words back. (An option whose code is
// not in the program yet would show off and disabled, its word kept: core/built_options.h.)
TEST_F(ParameterMenu, OptionsSwitchedOnByAFileShowAndAreSavedAgain) {
    const fs::path path = dir.path() / "future.ini";
    {
        std::ofstream f(path, std::ios::binary);
        f << "ZARP config file\r\nProgram version: 062\r\n\r\n"
             "NeutronDrift+Anodes\r\non\r\nProt-TritTracks\r\non\r\nTransverseDiffusion?\r\nyes\r\n"
             "EDPmode/Full\r\n1\r\n";
    }
    host.dialogAnswers = {path.string()};
    action("Loadparameters1")->trigger();
    Tf1* w = program->mainWindow();
    // Options whose code has landed show what the file says and can be switched.
    for (const char* c : {"cbDrift", "cbProtTrit", "cbFsimEleDrift", "cbWaveRes"}) {
        EXPECT_TRUE(w->check(c)->isChecked()) << c;
        EXPECT_TRUE(w->check(c)->isEnabled()) << c;
    }
    // With wavelength resolution the detection probability is the wavelength average: the fixed one
    // is not shown.
    EXPECT_TRUE(w->edit("eEffDP")->isHidden());
    // Saved again, the file still says what it said.
    const fs::path again = dir.path() / "again.ini";
    host.dialogAnswers = {again.string()};
    action("Saveparameters1")->trigger();
    const auto text = readTextFile(again.string());
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("NeutronDrift+Anodes\r\non\r\n"), std::string::npos);
    EXPECT_NE(text->find("EDPmode/Full\r\n1\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zarp
