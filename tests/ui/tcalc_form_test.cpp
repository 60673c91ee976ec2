// The "Photons per neutron" window on the offscreen platform.

#include "ui/tcalc_form.h"

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QCloseEvent>
#include <QTest>

#include "support/recording_bus.h"
#include "support/recording_plotter.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Exercises the photons-per-neutron calculator from its input fields to the count the simulation
// uses. A committed field updates the stored inputs and the estimate, and only the accept button
// copies the estimate into the simulation settings. Tests that write to s directly call
// form.refresh() where the widgets must follow. Closing checks the fields again, because their
// texts may not have been committed.
class CalcFormTest : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    TCalcForm form{s, bus};

    void type(const QString& field, const QString& text) {
        NumericEdit* e = form.edit(field);
        e->setText(text);
        Q_EMIT e->commitRequested(e);
    }
};

TEST_F(CalcFormTest, OpeningShowsTheDefaultsAndTheirEstimate) {
    EXPECT_EQ(form.windowTitle(), "Photons per neutron");
    EXPECT_EQ(form.edit("Edit3")->text(), "764000");
    EXPECT_EQ(form.edit("iW")->text(), "33.40");
    EXPECT_EQ(form.edit("iGain")->text(), "70");
    EXPECT_EQ(form.edit("eCollectionFactor")->text(), "1");
    EXPECT_EQ(form.edit("iPhEl")->text(), "0.19");
    EXPECT_EQ(form.edit("eSmearingPercent")->text(), "18.6");
    // There is no estimate to accept until the window has been shown.
    EXPECT_FALSE(form.button("Button1")->isEnabled());
    form.show();
    // Energy / W x gain x photons per electron x collection factor: 764000 / 33.40 x 70 x 0.19 x 1
    // = 304227.5, rounded to 304228.
    EXPECT_EQ(form.eResult()->text(), "304228");
    EXPECT_TRUE(form.eResult()->isReadOnly());
    EXPECT_TRUE(form.button("Button1")->isEnabled());
    // The count in use stays apart from the estimate until the user accepts it.
    EXPECT_EQ(form.eCurrentNumPhot()->text(), "250000");
}

TEST_F(CalcFormTest, AcceptSetsPhotonsPerNeutronAndTellsTheMainWindow) {
    form.show();
    type("iGain", "140");
    // Twice the gain doubles the unrounded product: 2 x 304227.54 = 608455.09, so the result is
    // 608455 and not 2 x 304228.
    EXPECT_EQ(form.eResult()->text(), "608455");
    QTest::mouseClick(form.button("Button1"), Qt::LeftButton);
    EXPECT_EQ(s.settings.sim.iNE, 608455);
    EXPECT_EQ(form.eCurrentNumPhot()->text(), "608455");
    EXPECT_GE(bus.count(Change::Settings), 2);
}

TEST_F(CalcFormTest, BadEntryShowsItsMessageAndTheStatedText) {
    type("eCollectionFactor", "1.5");
    EXPECT_EQ(host.lastMessage(),
              "Collection factor should be greater than 0 and less_or_equal to 1. Setting to 1");
    EXPECT_EQ(form.edit("eCollectionFactor")->text(), "1");
    type("iPhEl", "abc");
    EXPECT_EQ(host.lastMessage(), "Invalid input in ph/el. Setting to 0.1");
    // The fallback after a bad entry is 0.1, not the 0.19 the window opens with.
    EXPECT_EQ(form.edit("iPhEl")->text(), "0.1");
}

TEST_F(CalcFormTest, TypingMarksResultsStaleOnlyWithSmearingAndHoldsRunsUntilCommitted) {
    NumericEdit* e = form.edit("iGain");
    s.flags.SingleResultShown = true;
    // Typing alone sets EditPending, but a gain that is being edited cannot affect a result made
    // without smearing, so that result stays valid.
    Q_EMIT e->typingStarted(e);
    EXPECT_TRUE(s.flags.EditPending);
    EXPECT_TRUE(s.flags.SingleResultShown);
    s.settings.sim.cbApplySmearingMain = true;
    Q_EMIT e->typingStarted(e);
    EXPECT_FALSE(s.flags.SingleResultShown);
    // The text has not changed, yet the commit must still clear EditPending.
    Q_EMIT e->commitRequested(e);
    EXPECT_FALSE(s.flags.EditPending);
}

TEST_F(CalcFormTest, SmearingBoxIsTheMainWindowsSwitch) {
    // One click sets two switches: smearing also turns on the energy reconstruction.
    form.cbActivateSmearing()->setChecked(true);
    EXPECT_TRUE(s.settings.sim.cbApplySmearingMain);
    EXPECT_TRUE(s.settings.sim.cbReconstructEnenrgy);
    s.settings.sim.cbApplySmearingMain = false;  // switched off in the main window
    form.refresh();
    EXPECT_FALSE(form.cbActivateSmearing()->isChecked());
}

TEST_F(CalcFormTest, SuggestButtonsFillTheirFields) {
    s.settings.det.iCF4P = TextValue{"1.5", 1.5};
    QTest::mouseClick(form.button("bSuggestPhEl"), Qt::LeftButton);
    EXPECT_EQ(form.edit("iPhEl")->text(), "0.0993");
    QTest::mouseClick(form.button("bSuggestSmearing"), Qt::LeftButton);
    EXPECT_EQ(form.edit("eSmearingPercent")->text(), "4.65");
    // The gain is written to the state without a refresh, so the message below shows that the
    // suggestion works from the stored value.
    s.settings.calc.iGain = TextValue{"5", 5.0};
    QTest::mouseClick(form.button("bSuggestPhEl"), Qt::LeftButton);
    EXPECT_EQ(host.lastMessage(), "Too small gain. No data!");
}

TEST_F(CalcFormTest, CloseIsRefusedWhileAFieldHadToBeReset) {
    form.show();
    // An uncommitted entry: the close check replaces it and keeps the window open once, so the
    // corrected energy can be seen.
    form.edit("Edit3")->setText("-5");
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(host.lastMessage(), "Energy per neutron should be greater than 0. Setting to 764000");
    EXPECT_EQ(form.edit("Edit3")->text(), "764000");
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(CalcFormTest, TestGeneratorDrawsIntoTheGraphWindowWhenThereIsOne) {
    // Without a plotter there is nowhere to draw, so the button waits for one and for the refresh
    // that notices it.
    EXPECT_FALSE(form.button("Button2")->isEnabled());
    RecordingPlotter plotter;
    s.graph.plotter = &plotter;
    form.refresh();
    ASSERT_TRUE(form.button("Button2")->isEnabled());
    QTest::mouseClick(form.button("Button2"), Qt::LeftButton);
    EXPECT_EQ(plotter.draws, 1);
    EXPECT_EQ(plotter.n, 1001);
    EXPECT_EQ(plotter.xCaption, "Number of photons in 4Pi");

    // A width that no real number holds has nothing to draw: the user is told instead.
    type("eSmearingPercent", "1e306");
    // The percentage alone still fits a double, which ends near 1.8e308. The largest photon count
    // makes the resulting width overflow.
    s.settings.sim.iNE = kMaxPhotonsPerNeutron;
    QTest::mouseClick(form.button("Button2"), Qt::LeftButton);
    // The count stays at 1, so the earlier graph is left as it was.
    EXPECT_EQ(plotter.draws, 1);
    EXPECT_EQ(host.lastMessage(), "Smearing is too wide to show its distribution.");
}

// A window destroyed while one of its fields has the focus (the program ending, a test's window going
// out of scope) hides first: the field's focus-out must not commit into the half-destroyed window.
TEST(CalcFormLifetime, DestroyedWithAFocusedFieldIsSafe) {
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    // Held by pointer so that the test picks the moment of destruction, with the state still alive
    // to be checked afterwards.
    auto form = std::make_unique<TCalcForm>(s, bus);
    form->show();
    form->activateWindow();
    form->edit("iW")->setFocus();
    QApplication::processEvents();
    // The platform may not give the window focus, so having no focus widget at all is accepted
    // too.
    ASSERT_TRUE(form->edit("iW")->hasFocus() || QApplication::focusWidget() == nullptr);
    form->edit("iW")->setText("35");
    form.reset();
    EXPECT_EQ(s.settings.calc.iW.text, "33.40");  // the typed text died with the window, uncommitted
}

}  // namespace
}  // namespace zarp
