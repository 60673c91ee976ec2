// The dark-count calculator, the read-out electronics window and the PM response controls of the
// main window, on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QTest>

#include "support/recording_bus.h"
#include "support/recording_plotter.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/program.h"
#include "ui/tdark_count_f.h"
#include "ui/telectronics_form.h"

namespace zarp {
namespace {

// Member order matters: the state refers to the host, and the form to the state and the bus, so
// the form is built last and destroyed first.
class DarkCountWindow : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    TDarkCountF form{s, bus};
    // Setting the text alone commits nothing; the emitted signal does what leaving the field
    // would. The result is true while the host holds no message at all, including older ones, so
    // clear host.messages first if it is to speak for this entry alone.
    bool type(NumericEdit* e, const QString& text) {
        e->setText(text);
        Q_EMIT e->commitRequested(e);
        return host.messages.empty();
    }
};

TEST_F(DarkCountWindow, ComputesTheProbabilityFromRateAndTime) {
    EXPECT_EQ(form.eTotalRate()->text(), "6e5");
    // 6e5 * 100e-9 is 0.06, and divided by 3600 gives 1.6667e-5, shown as 1.67e-5.
    EXPECT_EQ(form.eTime()->text(), "100e-9");
    // 6e5 * 100e-9 / 60^2 with three significant digits
    EXPECT_EQ(form.eProb()->text().toStdString(), formatGeneral(6e5 * 100e-9 / 3600, 3));
    type(form.eTime(), "1e-6");
    EXPECT_EQ(form.eProb()->text().toStdString(), formatGeneral(6e5 * 1e-6 / 3600, 3));
}

TEST_F(DarkCountWindow, BadEntriesAreResetWithTheirMessages) {
    struct Case {
        bool rate;
        const char* typed;
        const char* message;
    };
    // Two kinds of bad entry for each field: a negative number, and text that is no number yet,
    // such as a lone "e" or "-". Each has its own message, but all four end at 0.
    for (Case c : {Case{true, "-3", "Dark count probability cannot be negative! Resetting."},
                   Case{true, "e", "Invalid input in dark count! Setting to 0"},
                   Case{false, "-1", "Integration time cannot be negative! Setting to 0"},
                   Case{false, "-", "Invalid input in integration time! Setting to 0"}}) {
        host.messages.clear();
        NumericEdit* e = c.rate ? form.eTotalRate() : form.eTime();
        type(e, c.typed);
        EXPECT_EQ(host.lastMessage(), c.message);
        EXPECT_EQ(e->text(), "0");
        EXPECT_EQ(form.eProb()->text(), "0");
        // Puts a good value back, so the next case starts from a nonzero probability. With the
        // rate left at 0, the product would be 0 whatever the time field did.
        type(e, c.rate ? "6e5" : "100e-9");
    }
}

TEST_F(DarkCountWindow, ClosingIsRefusedWhileAValueNeedsResetting) {
    form.show();
    form.eTime()->setText("-2");  // typed, not committed yet
    // Closing checks the pending text: -2 is reset to 0 and the close is refused. The second close
    // finds the valid 0 and goes through.
    EXPECT_FALSE(form.close());
    EXPECT_EQ(host.lastMessage(), "Integration time cannot be negative! Setting to 0");
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.close());
}

TEST_F(DarkCountWindow, CopyCommitsTheProbabilityAndMakesSipmLrfsStale) {
    s.settings.det.cbxPMsi = 1;
    // Set by hand so that the copy has something to clear; the flag must be false afterwards.
    s.flags.LrfReady = true;
    QTest::mouseClick(form.bCopy(), Qt::LeftButton);
    EXPECT_EQ(bus.count(Change::Settings), 1);
    EXPECT_EQ(s.settings.det.edarkCountProbability.text, form.eProb()->text().toStdString());
    // The unrounded result, 1.6667e-5, is about 3.3e-8 away and would fail this tolerance, so the
    // stored number has to be the one read from the rounded text.
    EXPECT_NEAR(s.settings.det.edarkCountProbability.value, 1.67e-5, 1e-15);  // the value as shown
    EXPECT_FALSE(s.flags.LrfReady);
}

TEST(ElectronicsWindow, ShowsIncrementAndMaximumCountOfTheStoredValues) {
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    TElectronicsForm form{s, bus};
    EXPECT_EQ(form.windowTitle(), "Read-Out electronics");
    EXPECT_EQ(form.Edit1()->text(), "1");
    // 65535 is 2^16 - 1 at an increment of 1.
    EXPECT_EQ(form.eMaxCount()->text(), "65535");
    EXPECT_EQ(form.eIncrement()->text(), "1");
    form.iDigStep()->setValue(2);
    form.iADCbits()->setValue(8);
    EXPECT_EQ(form.eIncrement()->text(), "4");
    // The largest count of 8 bits, 255, times the increment of 4 gives 1020.
    EXPECT_EQ(form.eMaxCount()->text(), "1020");
    EXPECT_EQ(s.optics.iDigStep, 2);
    form.iADCbits()->setValue(30);  // beyond the range: 18 bits
    EXPECT_EQ(s.optics.iADCbits, 18);
}

// Works on the main window of a started program, with a plotter that records captions instead of
// drawing. Actions and buttons are triggered as a user would, and the results are read from the
// run state and from the boxes that mirror one another.
class ResponseControls : public ::testing::Test {
protected:
    TempDir dir;
    TestHost host;
    std::unique_ptr<Program> program;
    RecordingPlotter plotter;
    void SetUp() override {
        program = std::make_unique<Program>(host, dir.str());
        ASSERT_TRUE(program->start());
        // The state keeps a bare pointer, so the fixture owns the plotter; it goes in after
        // start() because the state belongs to the program.
        program->state().graph.plotter = &plotter;
        f1()->refresh();
    }
    Tf1* f1() { return program->mainWindow(); }
    RunState& st() { return program->state(); }
    std::string file(const std::string& name, const std::string& text) {
        dir.write(name, text);
        return (dir.path() / name).string();
    }
    // Queues the path first, since the action opens its dialog while it is being triggered.
    void trigger(const char* action, const std::string& path) {
        host.dialogAnswers.push_back(path);
        QAction* a = f1()->action(action);
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
};

TEST_F(ResponseControls, LoadingAnAngularResponseEnablesItsOptionAndItsMirror) {
    QCheckBox* sim = f1()->check("cbApplyAngular");
    QCheckBox* copy = f1()->check("cpActAngRespCopy");
    EXPECT_FALSE(sim->isEnabled());
    EXPECT_FALSE(f1()->action("bShowAngular")->isEnabled());
    trigger("bLoadAngular", file("ang.dat", "0 1\n30 1.2\n90 0.5\n"));
    EXPECT_EQ(host.dialogs.back().title, "Load angular response of the PMTs");
    EXPECT_EQ(host.dialogs.back().initialDir, dir.str() + "/Area+Angle/ANGLE");
    EXPECT_TRUE(sim->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(f1()->action("eLoadedAngularResponse")->text().endsWith("ang.dat"));
    st().flags.LrfReady = true;
    // Clicks the mirror rather than the simulation box, to show that the change travels from the
    // copy to the original.
    copy->click();
    EXPECT_TRUE(sim->isChecked());
    // 1.2 is the largest sensitivity in the file, found at 30 degrees.
    EXPECT_DOUBLE_EQ(st().AngularNorm, 1.2);
    EXPECT_FALSE(st().flags.LrfReady);
    EXPECT_TRUE(f1()->check("cbKnowsAngle")->isEnabled());
    f1()->action("bShowAngular")->trigger();
    EXPECT_EQ(plotter.yCaption, "Relative sensitivity");
    // The second dialog of the same kind opens where the last one was left.
    trigger("bLoadAngular", file("bad.dat", "0 1\n45 1\n"));
    EXPECT_TRUE(host.dialogs.back().initialDir.empty());
    EXPECT_EQ(host.lastMessage(), "Angle input data are invalid! Data do not end with 90 degrees.");
    // The refused file, which stops at 45 degrees, must leave the response loaded earlier in
    // force.
    EXPECT_DOUBLE_EQ(st().AngularNorm, 1.2);
}

TEST_F(ResponseControls, LoadingAPhsChecksBothBoxesAndEnablesItsTest) {
    EXPECT_FALSE(f1()->check("cbPHS")->isEnabled());
    EXPECT_FALSE(f1()->action("bTestGenerator")->isEnabled());
    // The weighted mean of these rows is (0.5 * 1 + 1 * 2 + 1.5 * 1) / 4 = 1, matching the average
    // named in the plot's caption.
    trigger("bLoadPHS", file("phs.dat", "0.5 1\n1 2\n1.5 1\n"));
    EXPECT_EQ(host.dialogs.back().title, "Load pulse hight spectrum of PMTs");
    EXPECT_TRUE(f1()->check("cbPHS")->isChecked());
    EXPECT_TRUE(f1()->check("cbUsePHS")->isChecked());
    EXPECT_TRUE(f1()->check("cbUsePHS")->isEnabled());
    f1()->action("bTestGenerator")->trigger();
    EXPECT_EQ(plotter.xCaption, "Number of effective photoelectrons (average = 1)");
    f1()->check("cbPHS")->click();
    EXPECT_FALSE(st().settings.sim.cbUsePHS);
    EXPECT_FALSE(f1()->check("cbUsePHS")->isChecked());
}

TEST_F(ResponseControls, RefractionGainsAndExpectedPhotoelectrons) {
    QCheckBox* outWin = f1()->check("cbOutWin");
    EXPECT_TRUE(outWin->isEnabled());
    outWin->click();
    EXPECT_TRUE(st().settings.sim.cbOutWin);
    f1()->check("cbCompareAnalytic")->click();
    // Must be above zero, or the doubling checked further down would hold trivially as 0 = 2 * 0.
    EXPECT_GT(st().optics.ExpectedTotal, 0);
    const int64_t before = st().optics.ExpectedTotal;
    host.dialogAnswers.push_back(std::nullopt);  // cancelled dialog: nothing changes
    QTest::mouseClick(f1()->button("bLoadSimGains"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(st().pm.Gain[3], 1.0);
    // One gain per line for the four PMs; Gain[3] is the third of them, counted from 1.
    host.dialogAnswers.push_back(file("g.dat", "2\n2\n2\n2\n"));
    QTest::mouseClick(f1()->button("bLoadSimGains"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(st().pm.Gain[3], 2.0);
    EXPECT_TRUE(f1()->check("cbShowModGains")->isChecked());
    // Both boxes are clicked before the total is compared: one for the gain in the simulation, one
    // for the reconstruction knowing it.
    f1()->check("cbActivateGain")->click();
    f1()->check("cbKnowsGains")->click();
    // The totals are whole numbers, so doubling a rounded one can miss by a few counts; hence the
    // tolerance of 4.
    EXPECT_NEAR(static_cast<double>(st().optics.ExpectedTotal), 2.0 * before, 4.0);
    QTest::mouseClick(f1()->button("bEvaluateGains"), Qt::LeftButton);  // no area response: unity
    EXPECT_DOUBLE_EQ(st().pm.Gain[3], 1.0);
    // With gains back at 1 the total is computed from the same inputs as before, so it must match
    // exactly, without a tolerance.
    EXPECT_EQ(st().optics.ExpectedTotal, before);
}

}  // namespace
}  // namespace zarp
