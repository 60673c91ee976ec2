/*
 * Clicks through the tab for the LRFs used in reconstruction and checks its widgets, the run
 * state, the messages and the bus calls. The fixture builds a RunState on a scripted host: file
 * dialogs take their answers from host.dialogAnswers, and the recording bus keeps the changes and
 * the windows brought up. A path therefore has to be queued before the click that opens its
 * dialog. The first tests build the tab alone; the last two reach it through the experimental page
 * and through the running program, where the jump to the simulation side really happens.
 */
#include "ui/lrf_tab.h"

#include <gtest/gtest.h>

#include <QGroupBox>

#include "core/text_format.h"
#include "program_fixture.h"
#include "session/lrf_file_commands.h"
#include "support/recording_bus.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/experimental_page.h"
#include "ui/tf1.h"

namespace zarp {
namespace {

// The tab on a state in experimental-data mode with two PMs and a shaping LRF file of 20 mm.
struct LrfTabTest : ::testing::Test {
    TempDir dir;
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    std::string shaping;

    void SetUp() override {
        s.ProgramDir = dir.str();
        s.WorkDir = dir.str();
        s.pm.Count = 2;
        // PMs are numbered from 1, so element 0 is left alone.
        s.pm.Active[1] = s.pm.Active[2] = true;
        s.flags.SimulationMode = false;
        std::string t = "> 1\r\n> 2\r\n> 3\r\n> 4\r\n";
        // 201 rows in steps of 100 from 0 to 20000, the values falling from 300 to 100. The last
        // position, 20000, is the text eMaxIndex must show after loading.
        for (int b = 0; b <= 200; ++b) t += std::to_string(b * 100) + " " + formatSci23(300.0 - b) + "\r\n";
        dir.write("shaping.dat", t);
        shaping = (dir.path() / "shaping.dat").string();
    }
};

TEST_F(LrfTabTest, ShowsTheControlsOfTheTab) {
    LrfTab tab(s, bus);
    for (const char* name : {"gbShapingLRF", "gbLoadIterationLRF", "gbLRFmodel", "gbSetAvEn1"})
        EXPECT_NE(tab.findChild<QGroupBox*>(name), nullptr) << name;
    EXPECT_EQ(tab.findChild<QGroupBox*>("gbShapingLRF")->title(), "Shaping LRF");
    EXPECT_EQ(tab.findChild<QGroupBox*>("gbLoadIterationLRF")->title(),
              "Load LRF(s) to be used in reconstruction");
    EXPECT_EQ(tab.bSaveIterResponse()->text(), "Save LRF(s)");
    EXPECT_EQ(tab.bSetAvE1()->text(), "Scale LRF to have average energy = 1");
    EXPECT_EQ(tab.lRespready()->text(), "No");
    EXPECT_EQ(tab.eMaxIndex()->text(), "??");
    EXPECT_TRUE(tab.cbUseOneResponse()->isChecked());
    EXPECT_FALSE(tab.cbIndividualResponses()->isChecked());
    ASSERT_NE(tab.undoSlot(), nullptr);
    EXPECT_EQ(tab.undoSlot()->count(), 0);
}

TEST_F(LrfTabTest, LoadFromFileShowsTheShapingLrf) {
    LrfTab tab(s, bus);
    host.dialogAnswers.push_back(shaping);
    tab.bLoadResponse()->click();
    EXPECT_EQ(host.dialogs.back().title, "Load response of the PMTs");
    EXPECT_EQ(tab.lRespready()->text(), "Yes");
    EXPECT_EQ(tab.eLRFfilename()->text().toStdString(), shaping);
    EXPECT_EQ(tab.eMaxIndex()->text(), "20000");
    EXPECT_GE(bus.count(Change::Lrf), 1);
}

TEST_F(LrfTabTest, UseSimulatedWithoutLrfAsksForTheSimulationSide) {
    LrfTab tab(s, bus);
    int shown = 0;
    tab.showSimulationLrf = [&] { ++shown; };
    tab.bUseSimulatedLRF()->click();
    EXPECT_EQ(host.lastMessage(), kResponseNotReady);
    EXPECT_EQ(shown, 1);
    // back() on an empty vector is undefined, so the test stops here if no window was asked for.
    ASSERT_FALSE(bus.shown.empty());
    EXPECT_EQ(bus.shown.back().first, WindowKey::TAlgForm);
}

TEST_F(LrfTabTest, ModelBoxesStayExclusiveAndScaleOnlyForOneLrf) {
    LrfTab tab(s, bus);
    // setChecked emits the toggle signal just as a click does, so the tab's handler runs and the
    // state can be read on the next line.
    tab.cbIndividualResponses()->setChecked(true);
    EXPECT_TRUE(s.lrf.UseIndividual);
    EXPECT_FALSE(tab.cbUseOneResponse()->isChecked());
    EXPECT_FALSE(tab.gbSetAvEn1()->isEnabled());
    tab.cbUseOneResponse()->setChecked(true);
    EXPECT_FALSE(s.lrf.UseIndividual);
    EXPECT_FALSE(tab.cbIndividualResponses()->isChecked());
    EXPECT_TRUE(tab.gbSetAvEn1()->isEnabled());
    // Unchecking the one checked box keeps it checked.
    tab.cbUseOneResponse()->setChecked(false);
    EXPECT_TRUE(tab.cbUseOneResponse()->isChecked());
    EXPECT_FALSE(s.lrf.UseIndividual);
    // Unchecking the individual box is choosing one LRF.
    tab.cbIndividualResponses()->setChecked(true);
    tab.cbIndividualResponses()->setChecked(false);
    EXPECT_FALSE(s.lrf.UseIndividual);
    EXPECT_TRUE(tab.cbUseOneResponse()->isChecked());
}

TEST_F(LrfTabTest, LoadLrfsNeedsTheShapingLrf) {
    LrfTab tab(s, bus);
    // SetUp writes the shaping file but does not load it, so the state still has no shaping LRF
    // here.
    tab.button13()->click();
    EXPECT_EQ(host.lastMessage(), kFirstLoadShaping);
}

TEST_F(LrfTabTest, TheExperimentalPageHoldsTheTab) {
    ExperimentalPage page(s, bus);
    ASSERT_NE(page.lrfTab(), nullptr);
    // The tab is found by its caption, spaces included, so its position may change; -1 remains if
    // no caption matches.
    int index = -1;
    for (int i = 0; i < page.tabs()->count(); ++i)
        if (page.tabs()->tabText(i) == "    LRF    ") index = i;
    ASSERT_GE(index, 0);
    EXPECT_EQ(page.tabs()->widget(index), page.lrfTab());
    // A reset of the mode shows on the tab after the page's refresh.
    s.expView.lRespready = "Yes";
    s.expView.eMaxIndex = "100";
    // The texts were written straight into s.expView without a bus notification, so this refresh
    // has to carry them down to the tab.
    page.refresh();
    EXPECT_EQ(page.lrfTab()->lRespready()->text(), "Yes");
    EXPECT_EQ(page.lrfTab()->eMaxIndex()->text(), "100");
}

// In the program: "Use simulated" without a simulated LRF brings up the single-point simulation page.
class LrfTabInProgram : public ProgramFixture {};

TEST_F(LrfTabInProgram, UseSimulatedWithoutLrfShowsTheSinglePointTab) {
    Tf1* w = f1();
    // Starts on main page 2, so that index 1 at the end proves the button changed the page.
    w->pcMain()->setCurrentIndex(2);
    w->pcSimType()->setCurrentIndex(1);
    w->experimentalPage()->lrfTab()->bUseSimulatedLRF()->click();
    EXPECT_EQ(host.lastMessage(), kResponseNotReady);
    EXPECT_EQ(w->pcMain()->currentIndex(), 1);
    EXPECT_EQ(w->pcSimType()->tabText(w->pcSimType()->currentIndex()), "  Single point  ");
}

}  // namespace
}  // namespace zarp
