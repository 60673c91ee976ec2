// The optics window on the offscreen platform: its controls by name, the commits forwarded to the
// engine, the waveshifter group that the main window's switch shows, and a display.

#include "ui/twave_f.h"

#include <gtest/gtest.h>

#include <QTest>

#include "session/wave_fields.h"
#include "session/wavelength_commands.h"
#include "support/recording_bus.h"
#include "support/recording_plotter.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Builds a fresh optics window for each test on a run state, a recording bus and a recording
// plotter. The tests drive the window through its widgets or by changing the run state directly,
// then read the outcome from the widgets, the settings, the host's last message, the bus counts or
// the plotted data. The window is declared last, so it is destroyed first, while the state and bus
// it was given still exist.
class WaveWindow : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    RecordingPlotter plotter;
    std::unique_ptr<TWaveF> form;
    void SetUp() override {
        s.ProgramDir = ZARP_SOURCE_DIR;
        // The link runs both ways, so both pointers are set before the window exists.
        s.graph.plotter = &plotter;
        plotter.graph = &s.graph;
        form = std::make_unique<TWaveF>(s, bus);
    }
};

TEST_F(WaveWindow, EveryControlCarriesItsName) {
    for (const std::string& n : opticsChoices()) {
        // Stops at a missing box; otherwise two null pointers would compare equal in the next
        // check.
        ASSERT_NE(form->box(QString::fromStdString(n)), nullptr) << n;
        EXPECT_EQ(form->findChild<QCheckBox*>(QString::fromStdString(n)),
                  form->box(QString::fromStdString(n)));
    }
    for (const char* n :
         {"eRefrIndex", "eFixedWTr", "eGridNormTransm", "eWSHmolarConc", "eGMol", "eWSHeffThick", "eFluorQY"})
        EXPECT_NE(form->findChild<NumericEdit*>(n), nullptr) << n;
    for (const char* n : {"bShowPhotons", "bShowQuantEff", "bShowCalcRefr", "bShowWinTransm",
                          "bShowGridTransm", "bShowConvEff", "bTestWSHemission", "btestOverlay"})
        EXPECT_NE(form->findChild<QPushButton*>(n), nullptr) << n;
    for (const char* n : {"eEffQE", "eGperCM2", "eORatio"})
        EXPECT_NE(form->findChild<QLineEdit*>(n), nullptr) << n;
    EXPECT_NE(form->findChild<QSpinBox*>("iInAngle"), nullptr);
    EXPECT_EQ(form->windowTitle(), "Optics             All files should be 200nm-800nm step 5nm!");
}

TEST_F(WaveWindow, CommitsGoThroughTheEngineRules) {
    NumericEdit* e = form->edit("eGridNormTransm");
    e->setText("1.5");
    // Setting the text from code is not a user's commit, so the signal is emitted by hand. 1.5
    // lies above the upper limit of 1, and the field returns to 0.9.
    Q_EMIT e->commitRequested(e);
    EXPECT_EQ(host.lastMessage(),
              "Transmission value should be greater than 0 and less_or_equal to 1. Resetting");
    EXPECT_EQ(e->text(), "0.9");
    form->box("cbRoundWires")->click();
    // Setting and box are checked separately, because either could change without the other.
    EXPECT_FALSE(s.settings.optics.cbAngleIndependent);
    EXPECT_FALSE(form->box("cbAngleIndependent")->isChecked());
    EXPECT_GT(bus.count(Change::Lrf), 0);
}

TEST_F(WaveWindow, TheWaveshifterSwitchWidensTheWindow) {
    form->bringUp(WindowPanel::Whole);
    EXPECT_EQ(form->width(), TWaveF::kNarrowWidth);
    // Qt reports a child of a hidden window as not visible, so this check means something only
    // after bringUp.
    EXPECT_FALSE(form->waveshifterGroup()->isVisible());
    s.settings.det.cbWaveshifterDetConf = true;
    // The setting was written straight into the state; the refresh makes the window pick it up.
    form->refreshFor(Change::Settings);
    EXPECT_EQ(form->width(), TWaveF::kWideWidth);
    EXPECT_TRUE(form->waveshifterGroup()->isVisible());
    form->refreshFor(Change::ParameterFile);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WaveWindow, GridDisplayPlotsTheRoundWireModel) {
    form->edit("eGridNormTransm")->setText("0.81");
    Q_EMIT form->edit("eGridNormTransm")->commitRequested(form->edit("eGridNormTransm"));
    form->button("bShowGridTransm")->click();
    EXPECT_EQ(plotter.kind, "GridTransmission");
    // Guards the read of y[0] below against an empty plot.
    ASSERT_EQ(plotter.n, 90);
    EXPECT_NEAR(plotter.y[0], 0.81, 1e-12);  // g = 0.1: (1 - g)^2 at normal incidence
    EXPECT_EQ(plotter.xCaption, "Angle of incidence, deg");
    EXPECT_EQ(plotter.yCaption, "Transmission");
}

}  // namespace
}  // namespace zarp
