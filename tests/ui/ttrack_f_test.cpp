// The track window on the offscreen platform: its controls by name, the commits and switches reaching
// the engine, the unit labels and the enabled options, the displays, and the close rule.

#include "ui/ttrack_f.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QTest>

#include "session/engine_inputs.h"
#include "session/main_fields.h"
#include "support/recording_bus.h"
#include "support/recording_plotter.h"
#include "support/test_host.h"
#include "ui/tinfo.h"

namespace zarp {
namespace {

// Checks the track window against a real run state, with a bus and a plotter that record what they
// are asked to do. Typed values and switches must arrive in s.settings.tracks, and the displays
// must send their curves to the plotter or leave the footprint for the information window. Changes
// made outside the window are passed to it by calling refreshFor. The form is declared last, so it
// is destroyed before the state, bus and plotter it uses.
class TrackWindow : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    RecordingPlotter plotter;
    std::unique_ptr<TTrackF> form;
    void SetUp() override {
        // The LIB tables are read relative to this directory, so the displays need it to point at
        // the source tree.
        s.ProgramDir = ZARP_SOURCE_DIR;
        // The link goes both ways: the session draws through the plotter, and the plotter reads
        // the graph it has been given. Both pointers are set before the window is built.
        s.graph.plotter = &plotter;
        plotter.graph = &s.graph;
        form = std::make_unique<TTrackF>(s, bus);
    }
    void type(const QString& field, const QString& text) {
        NumericEdit* e = form->edit(field);
        // Setting the text alone commits nothing; the signal stands for the user finishing the
        // field.
        e->setText(text);
        Q_EMIT e->commitRequested(e);
    }
};

TEST_F(TrackWindow, ControlsCarryTheirNamesCaptionsAndDefaults) {
    EXPECT_EQ(form->windowTitle(), "Proton and triton energy deposition");
    const std::pair<const char*, const char*> boxes[] = {
        {"cbCF4stopping", "Simulate stopping in CF4"},
        {"cbIncludeHe3stopping", "Account for He-3 stopping"},
        {"cbLongitudinalStruggling", "Longitudinal straggling"},
        {"cbLateralStruggling", "Lateral straggling"},
    };
    for (const auto& [name, caption] : boxes) {
        QCheckBox* b = form->findChild<QCheckBox*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), caption);
        EXPECT_FALSE(b->isChecked());
    }
    const std::pair<const char*, const char*> edits[] = {{"eLongP", "199.2"}, {"eLongT", "186.9"},
                                                         {"eLatP", "260.5"},  {"eLatT", "243.5"},
                                                         {"iEvNum", "10000"}, {"iContrast", "30"}};
    for (const auto& [name, text] : edits) {
        NumericEdit* e = form->findChild<NumericEdit*>(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->text(), text);
    }
    const std::pair<const char*, const char*> buttons[] = {
        {"bShowEnDep", "Proton and triton energy deposition"},
        {"bShowCentroids", "1D projected distribution of centroids"},
        {"bShowFoot", "Show proton and triton footprint"},
    };
    for (const auto& [name, caption] : buttons) {
        QPushButton* b = form->findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), caption);
    }
    QComboBox* units = form->findChild<QComboBox*>("coStragglingUnits");
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->currentText(), QString::fromUtf8("\u00B5m bar"));
    ASSERT_EQ(form->unitLabels().size(), 3);
    for (QLabel* l : form->unitLabels()) EXPECT_EQ(l->text(), QString::fromUtf8("\u00B5m bar"));
}

TEST_F(TrackWindow, TheTracksSwitchEnablesTheOptionsAndTheirBoxesEnableTheWidths) {
    EXPECT_FALSE(form->box("cbIncludeHe3stopping")->isEnabled());
    EXPECT_FALSE(form->coStragglingUnits()->isEnabled());
    EXPECT_FALSE(form->edit("eLongP")->isEnabled());
    // The switch belongs to the settings and not to this window, so the change is made in the
    // state and then delivered by hand.
    setChoice(s, "cbProtTrit", 1);
    form->refreshFor(Change::Settings);
    // This box mirrors the tracks switch, which is why it is now checked without a click.
    EXPECT_TRUE(form->box("cbCF4stopping")->isChecked());
    EXPECT_TRUE(form->box("cbLateralStruggling")->isEnabled());
    EXPECT_TRUE(form->coStragglingUnits()->isEnabled());
    // Enabling has two levels: the tracks switch frees the boxes, and each box frees its own pair
    // of widths. The lateral box therefore leaves eLongP disabled below.
    EXPECT_FALSE(form->edit("eLatP")->isEnabled());
    form->box("cbLateralStruggling")->click();
    EXPECT_TRUE(s.settings.tracks.cbLateralStruggling);
    EXPECT_TRUE(form->edit("eLatP")->isEnabled());
    EXPECT_TRUE(form->edit("eLatT")->isEnabled());
    EXPECT_FALSE(form->edit("eLongP")->isEnabled());
    // With tracks simulated, the change made the results stale.
    EXPECT_GT(bus.count(Change::Results), 0);
    // Setting the index from code does not raise activated, so the window has to follow index
    // changes for this to reach the settings.
    form->coStragglingUnits()->setCurrentIndex(1);
    EXPECT_EQ(s.settings.tracks.coStragglingUnits, 1);
    for (QLabel* l : form->unitLabels()) EXPECT_EQ(l->text(), QString::fromUtf8("\u00B5m"));
}

TEST_F(TrackWindow, CommitsReachTheEngineAndShowItsMessages) {
    // The field is disabled while no tracks are simulated, but a commit from it is still taken.
    type("eLongP", "120.5");
    EXPECT_EQ(s.settings.tracks.eLongP.value, 120.5);
    type("eLatT", "-2");
    EXPECT_EQ(host.lastMessage(), "Straggling should be positive. Resetting.");
    EXPECT_EQ(form->edit("eLatT")->text(), "243.5");
    type("iEvNum", "x");
    EXPECT_EQ(host.lastMessage(), "Invalid number of events. Setting to 10000");
    // A number above the range is limited and not reset: 120 becomes 90, in the settings and in
    // the field.
    type("iContrast", "120");
    EXPECT_EQ(s.settings.tracks.iContrast, 90);
    EXPECT_EQ(form->edit("iContrast")->text(), "90");
    EXPECT_GT(bus.count(Change::Capture), 0);
}

TEST_F(TrackWindow, TheDisplaysDrawTheEngineCurves) {
    form->button("bShowEnDep")->click();
    EXPECT_EQ(plotter.kind, "Proton and triton energy deposition");
    EXPECT_EQ(plotter.xCaption, "Distance from the capture, microns");
    EXPECT_EQ(plotter.yCaption, "Deposited energy, a.u.");
    // The expected curve comes from the same tables and function as the display, so the points can
    // be compared exactly.
    const DepositionPlot d = DepositionProfile(CurrentDepositionTables(s), 1.0);
    EXPECT_EQ(plotter.x, d.x);
    EXPECT_EQ(plotter.y, d.y);
    // The axis runs equally far to both sides of the capture point.
    EXPECT_EQ(plotter.xmin, -d.xmax);
    type("iEvNum", "200");
    form->button("bShowCentroids")->click();
    EXPECT_EQ(plotter.kind, "1D projected distribution of centroids");
    EXPECT_EQ(plotter.xCaption, "X-coordinate of the centroid, microns");
    EXPECT_EQ(plotter.yCaption, "Normalized distribution");
    // The distribution is scaled to its highest point, so the maximum is 1 whichever events were
    // simulated.
    EXPECT_DOUBLE_EQ(*std::max_element(plotter.y.begin(), plotter.y.end()), 1.0);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(TrackWindow, TheFootprintIsShownInTheInformationWindow) {
    // The information window shares only the state and the bus with the form; the footprint
    // reaches it through them.
    TInfo info{s, bus};
    type("iEvNum", "100");
    form->button("bShowFoot")->click();
    // The bus only records the request to show a window, and back() below needs at least one
    // entry.
    ASSERT_FALSE(bus.shown.empty());
    EXPECT_EQ(bus.shown.back().first, WindowKey::TInfo);
    EXPECT_GT(bus.count(Change::Capture), 0);
    info.refreshFor(Change::Capture);
    EXPECT_EQ(info.windowTitle(), "Sim");
    ASSERT_FALSE(info.picture()->pixmap().isNull());
    EXPECT_EQ(info.picture()->pixmap().size(), QSize(470, 370));
    // Only the wording is checked, as the lengths themselves come out of the simulation.
    EXPECT_TRUE(info.protonText()->text().startsWith("Average proton track length: "));
    EXPECT_TRUE(info.tritonText()->text().startsWith("Average triton track length: "));
    EXPECT_TRUE(info.tritonText()->text().endsWith(" um"));
}

TEST_F(TrackWindow, ADisplayWithoutTablesShowsTheMessage) {
    // The window was built with a good directory and the display still fails, so the tables are
    // read when first needed and not on construction.
    s.ProgramDir = "/nonexistent";
    form->button("bShowFoot")->click();
    // Reading the LIB tables says what is missing (the capture table too); nothing more is said.
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0],
              "Data files not found or corrupt: LIB\\CF4-P-1bar.dat, LIB\\CF4-T-1bar.dat, "
              "LIB\\3He-P-1bar.dat, LIB\\3He-T-1bar.dat");
    EXPECT_TRUE(bus.shown.empty());
    // The program goes on: with the tables back the display is drawn.
    s.ProgramDir = ZARP_SOURCE_DIR;
    // A failed read is not remembered: the next display tries the files again. The count of two
    // messages below shows that this time nothing was reported.
    form->button("bShowEnDep")->click();
    EXPECT_EQ(plotter.kind, "Proton and triton energy deposition");
    EXPECT_EQ(host.messages.size(), 2u);
}

TEST_F(TrackWindow, TheWindowStaysOpenWhileAFieldNeededResetting) {
    form->show();
    // The text is left uncommitted, so it is the close itself that has to check the field.
    form->edit("iContrast")->setText("bright");
    QCloseEvent refused;
    // sendEvent returns after the window has handled the event, so the answer can be read at once.
    // A close event starts out accepted, so the window must have refused it explicitly.
    QCoreApplication::sendEvent(form.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(host.lastMessage(), "Invalid Contrast. Setting to 30");
    EXPECT_EQ(form->edit("iContrast")->text(), "30");
    // The refused close put 30 back into the field, so the second attempt finds nothing to reset
    // and goes through.
    QCloseEvent accepted;
    QCoreApplication::sendEvent(form.get(), &accepted);
    EXPECT_TRUE(accepted.isAccepted());
}

}  // namespace
}  // namespace zarp
