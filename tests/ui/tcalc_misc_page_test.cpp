// The main window's random-generator controls (page " Misc") and its smearing switch, which the
// "Photons per neutron" window shares.

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "support/recording_bus.h"
#include "support/recording_plotter.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/program.h"
#include "ui/tcalc_form.h"
#include "ui/tf1.h"

namespace zarp {
namespace {

// The main window is built alone on a RunState, without the Program around it, so a request to
// another window is only recorded in the bus and can be counted. Members are built in the order
// they stand: f1 needs s and bus, s needs host, and destruction runs the other way.
class MiscPage : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    Tf1 f1{s, bus};

    // Puts the text in and emits the commit signal by hand, in place of a user's key press. The
    // ASSERT leaves only this helper when the field is missing, not the test that called it.
    void commit(const QString& field, const QString& text) {
        NumericEdit* e = f1.edit(field);
        ASSERT_NE(e, nullptr) << field.toStdString();
        e->setText(text);
        Q_EMIT e->commitRequested(e);
    }
};

TEST_F(MiscPage, GeneratorBoxesSelectTheGeneratorLikeRadioButtons) {
    ASSERT_NE(f1.check("cbRndDefault"), nullptr);
    EXPECT_TRUE(f1.check("cbRndDefault")->isChecked());
    commit("seSeed", "1234");
    f1.check("cbUseRan2")->setChecked(true);
    EXPECT_FALSE(f1.check("cbRndDefault")->isChecked());
    EXPECT_TRUE(s.rng.UseRan2);
    // The seed typed as 1234 reaches this generator with its sign turned, as Idum = -1234.
    EXPECT_EQ(s.rng.Idum, -1234);
    f1.check("cbUseRan2")->setChecked(false);  // neither box checked: RAN2 stays in force
    EXPECT_TRUE(s.rng.UseRan2);
    f1.check("cbRndDefault")->setChecked(true);
    EXPECT_FALSE(s.rng.UseRan2);
}

// The parallel-streams box sits with the thread count, starts off, and switches the setting.
TEST_F(MiscPage, ParallelStreamsBoxSwitchesTheSetting) {
    QCheckBox* box = f1.check("cbParallelStreams");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Reproducible parallel streams");
    EXPECT_FALSE(box->isChecked());
    box->setChecked(true);
    EXPECT_TRUE(s.settings.sim.cbParallelStreams);
    box->setChecked(false);
    EXPECT_FALSE(s.settings.sim.cbParallelStreams);
    // Written straight into the settings, the value does not pass through the box, so the box can
    // follow only at the refresh.
    s.settings.sim.cbParallelStreams = true;  // a parameter file turned it on
    f1.refresh();
    EXPECT_TRUE(box->isChecked());
}

TEST_F(MiscPage, SeedFieldAndResetButton) {
    // Text that is no number does not bring the previous seed back; the field falls to 1.
    commit("seSeed", "x");
    EXPECT_EQ(host.lastMessage(), "Invalid input in Number of bins (Random gen test). Setting to 1");
    EXPECT_EQ(f1.edit("seSeed")->text(), "1");
    commit("seSeed", "99");
    // Drawing a number between the commit and the click matters: without it LcgSeed could still be
    // 99 from the commit, and the check would say nothing about the button.
    s.rng.Uniform();
    QTest::mouseClick(f1.button("bSetSeed"), Qt::LeftButton);
    EXPECT_EQ(s.rng.LcgSeed, 99u);
}

TEST_F(MiscPage, RunShowsTheSeedOfItsStart) {
    commit("seSeed", "5");
    // The draw stands between the start and the end of the run, so the field must show the seed
    // the run began with, 5, and not the state the generator has reached.
    BeginRun(s, 0);
    s.rng.Uniform();
    EndRun(s);
    f1.refresh();
    EXPECT_EQ(f1.edit("seSeed")->text(), "5");
}

TEST_F(MiscPage, ResetSeedMenuSwitch) {
    QAction* a = f1.action("Resetrandomseedeverysimulation1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), "   Reset random seed every simulation");
    EXPECT_FALSE(a->isChecked());
    a->trigger();
    EXPECT_TRUE(s.settings.menu.Resetrandomseedeverysimulation1);
}

TEST_F(MiscPage, GeneratorTestsDrawIntoTheGraphWindowAndRestoreTheFields) {
    EXPECT_FALSE(f1.button("bShowPhiRandom")->isEnabled());  // no graph window yet
    RecordingPlotter plotter;
    // The button's state is worked out on refresh, so setting the plotter alone would not enable
    // it.
    s.graph.plotter = &plotter;
    f1.refresh();
    ASSERT_TRUE(f1.button("bShowPhiRandom")->isEnabled());
    EXPECT_EQ(f1.button("bShowThetaRandom")->toolTip(), "0 degrees at normal to MS");
    commit("seNRP", "2000");
    commit("seNumBins", "36");
    // Taken before the click, to compare afterwards: a test that colours the field while it works
    // must put the colour back.
    const QColor base = f1.edit("seNRP")->palette().color(QPalette::Base);
    QTest::mouseClick(f1.button("bShowPhiRandom"), Qt::LeftButton);
    EXPECT_EQ(plotter.draws, 1);
    EXPECT_EQ(plotter.n, 36);
    EXPECT_EQ(s.graph.GraphKind, "Phi");
    EXPECT_EQ(plotter.xCaption, "Phi, degrees");
    EXPECT_EQ(f1.edit("seNRP")->palette().color(QPalette::Base), base);
    QTest::mouseClick(f1.button("bShowThetaRandom"), Qt::LeftButton);
    EXPECT_EQ(s.graph.GraphKind, "Theta");
    EXPECT_EQ(plotter.xCaption, "Theta, degrees");
}

TEST_F(MiscPage, SmearingSwitchAndItsConfigureButtonOpenTheLightYieldWindow) {
    const std::pair<WindowKey, WindowPanel> calc{WindowKey::TCalcForm, WindowPanel::Whole};
    ASSERT_TRUE(f1.button("bCalc")->isEnabled());
    QTest::mouseClick(f1.button("bCalc"), Qt::LeftButton);
    EXPECT_EQ(bus.shown, (std::vector{calc}));
    ASSERT_TRUE(f1.check("cbApplySmearingMain")->isEnabled());
    // One switch has three effects here: the setting, the energy reconstruction box that is
    // checked with it, and the call for the light-yield window.
    f1.check("cbApplySmearingMain")->setChecked(true);
    EXPECT_TRUE(s.settings.sim.cbApplySmearingMain);
    EXPECT_TRUE(f1.check("cbReconstructEnenrgy")->isChecked());
    EXPECT_EQ(bus.count(Change::Yield), 1);           // the light-yield window shows the switch ...
    EXPECT_EQ(bus.shown, (std::vector{calc, calc}));  // ... and comes up
    f1.refresh();                                     // showing the state again is no user switch
    EXPECT_EQ(bus.count(Change::Yield), 1);
}

// The whole program: the two windows share the smearing switch and iNE, and start-up shows the start
// seed drawn from the time of day.
class SharedSettings : public ::testing::Test {
protected:
    // The directory and the host stand before the program so that they outlive it when the members
    // are destroyed in reverse order.
    TempDir dir;
    TestHost host;
    std::unique_ptr<Program> program;
    TCalcForm* calc = nullptr;
    void SetUp() override {
        program = std::make_unique<Program>(host, dir.str());
        ASSERT_TRUE(program->start());
        // The window is picked by its type from the program's list, so the tests work on the same
        // object that the main window brings up.
        for (QWidget* w : program->windows())
            if (auto* c = qobject_cast<TCalcForm*>(w)) calc = c;
        ASSERT_NE(calc, nullptr);
    }
    Tf1* f1() { return program->mainWindow(); }
};

TEST_F(SharedSettings, StartUpShowsTheStartSeed) {
    // The test clock reads 10:30:15.000; the seed drawn from it is 40424240.
    EXPECT_EQ(f1()->edit("seSeed")->text(), "40424240");
    EXPECT_EQ(program->state().rng.LcgSeed, 40424240u);
}

TEST_F(SharedSettings, SwitchingSmearingOnOpensTheLightYieldWindowChecked) {
    EXPECT_FALSE(calc->isVisible());
    f1()->check("cbApplySmearingMain")->setChecked(true);
    EXPECT_TRUE(calc->isVisible());
    EXPECT_TRUE(calc->cbActivateSmearing()->isChecked());
    // The way back is tested too: clearing the switch in the light-yield window clears the main
    // window's box with no refresh called from here.
    calc->cbActivateSmearing()->setChecked(false);
    EXPECT_FALSE(f1()->check("cbApplySmearingMain")->isChecked());
}

TEST_F(SharedSettings, AcceptedYieldAppearsInTheMainWindow) {
    calc->show();
    // The order matters: the first call calculates the yield, the second accepts it, and only then
    // is iNE expected to hold it.
    calc->bCalculateClick();
    calc->Button1Click();
    EXPECT_EQ(f1()->edit("iNE")->text(), "304228");
}

TEST_F(SharedSettings, GeneratorTestsDrawInTheGraphWindow) {
    f1()->edit("seNRP")->setText("5000");
    Q_EMIT f1()->edit("seNRP")->commitRequested(f1()->edit("seNRP"));
    ASSERT_TRUE(f1()->button("bShowPhiRandom")->isEnabled());
    QTest::mouseClick(f1()->button("bShowPhiRandom"), Qt::LeftButton);
    TGF* gf = program->graphWindow();
    EXPECT_TRUE(gf->isVisible());
    EXPECT_EQ(program->state().graph.GraphKind, "Phi");
    // Only the number of events was committed, so the 100 points come from the bin count the
    // program started with.
    EXPECT_EQ(gf->model().main.count(), 100);
    EXPECT_EQ(gf->model().xCaption, "Phi, degrees");
    EXPECT_EQ(gf->model().Xmax, 360);

    calc->show();
    ASSERT_TRUE(calc->button("Button2")->isEnabled());
    QTest::mouseClick(calc->button("Button2"), Qt::LeftButton);
    // The same graph window takes the second plot in place of the first: the main series goes from
    // 100 points to 1001.
    EXPECT_EQ(gf->model().main.count(), 1001);
    EXPECT_EQ(gf->model().yCaption, "Number of events");
}

}  // namespace
}  // namespace zarp
