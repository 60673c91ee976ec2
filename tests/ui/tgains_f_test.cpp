// The window estimating gains from flood data, on the offscreen platform.

#include "ui/tgains_f.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QImage>
#include <QTabWidget>
#include <QTest>

#include "program_fixture.h"
#include "session/array_settings.h"
#include "session/gain_estimation_commands.h"
#include "support/recording_bus.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/detector_view/detector_painter.h"
#include "ui/tlsform.h"

namespace zarp {
namespace {

// The members are built in this order and destroyed in reverse, so the form never outlives the
// state, host and bus it refers to. Nothing here shows the form, so a test that needs it visible
// calls show() itself.
class GainsFormTest : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    TGainsF form{s, bus};

    // Emits the commit signal by hand after setting the text, so the form's range check runs
    // without focus or key events. Setting the text alone leaves the entry uncommitted, which the
    // closing test below relies on.
    void type(const QString& field, const QString& text) {
        NumericEdit* e = form.edit(field);
        e->setText(text);
        Q_EMIT e->commitRequested(e);
    }
};

TEST_F(GainsFormTest, OpensWithItsDefaults) {
    EXPECT_EQ(form.windowTitle(), "Estimate gains using flood field illumination data");
    EXPECT_EQ(form.edit("eFractionForAll")->text(), "1");
    EXPECT_EQ(form.edit("eFractionForPartial")->text(), "1");
    EXPECT_EQ(form.edit("iBins")->text(), "100");
    EXPECT_EQ(form.edit("eFractionZone")->text(), "2");
    EXPECT_EQ(form.cbDefinedQuartets()->currentText(), "0 sets defined");
    EXPECT_TRUE(form.check("cbShowOnGraph")->isChecked());
    EXPECT_FALSE(form.check("cbUseEnergyEstimation")->isEnabled());  // until events are processed
    EXPECT_FALSE(form.check("cbLimitEnergy")->isEnabled());
}

TEST_F(GainsFormTest, ScenarioBoxesAndMarkingBoxes) {
    // The scenario boxes exclude one another: ticking the second one clears the first and writes
    // the choice to the settings at once.
    form.check("cbUseQuartets")->setChecked(true);
    form.check("cbUseAllCutOffs")->setChecked(true);
    EXPECT_FALSE(form.check("cbUseQuartets")->isChecked());
    EXPECT_TRUE(s.settings.gains.cbUseAllCutOffs);
    // Ticking this one box also puts the detector view into its set-marking mode and ticks the box
    // that limits the estimate to user-defined sets.
    form.check("cbDefineSets")->setChecked(true);
    EXPECT_EQ(s.detView.mode, ViewMode::Quartets);
    EXPECT_TRUE(form.check("cbOnlyUserDefinedQuartets")->isChecked());
    // The energy limit starts disabled because it needs an energy for each event. Choosing the
    // provided energy enables it without any events having been processed.
    form.check("cbUseProvidedEnergyForGain")->setChecked(true);
    EXPECT_TRUE(form.check("cbLimitEnergy")->isEnabled());
    EXPECT_GT(bus.count(Change::DetectorView), 0);
}

TEST_F(GainsFormTest, BadFieldIsResetAndKeepsTheWindowOpen) {
    // 200 lies outside 0 to 100, so the field falls back to 5, which is not the 2 it opens with.
    type("eFractionZone", "200");
    EXPECT_EQ(host.messages.back(), "Overlap value should be between 0 and 100%. Resetting to 5%");
    EXPECT_EQ(form.edit("eFractionZone")->text(), "5");
    form.show();
    // The bad text is set without a commit, so it is the close request that has to find it.
    form.edit("iBins")->setText("x");
    QCloseEvent e;
    // Sending the event directly leaves its accept flag readable afterwards. A QCloseEvent starts
    // out accepted, so a false flag means the form refused it.
    QApplication::sendEvent(&form, &e);
    EXPECT_FALSE(e.isAccepted());
    EXPECT_EQ(host.messages.back(), "Invalid input in the number of zones. Setting to 80");
    EXPECT_EQ(form.edit("iBins")->text(), "80");
    // The refused close has already replaced the bad text by 80, so nothing is left to object to.
    // A fresh event is needed because the first one keeps its refused flag.
    QCloseEvent again;
    QApplication::sendEvent(&form, &again);
    EXPECT_TRUE(again.isAccepted());
}

TEST_F(GainsFormTest, EstimateWithoutAMethodOnlyTellsSo) {
    QTest::mouseClick(form.button("EstimateGains"), Qt::LeftButton);
    // Comparing the whole vector proves that this is the only message, not just the last one.
    EXPECT_EQ(host.messages, std::vector<std::string>{"No option is selected: Please choose a method"});
}

TEST_F(GainsFormTest, MissingCutOffsBringTheCutOffPageForward) {
    form.check("cbUseAllCutOffs")->setChecked(true);
    QTest::mouseClick(form.button("EstimateGains"), Qt::LeftButton);
    EXPECT_EQ(host.messages.back(), "Individual Cut-Offs for PMTs have to be set and activated!");
    // Stops the test here if no window was requested, since back() on an empty vector is
    // undefined.
    ASSERT_FALSE(bus.shown.empty());
    EXPECT_EQ(bus.shown.back(), std::make_pair(WindowKey::Tf1, WindowPanel::CutOffs));
}

TEST_F(GainsFormTest, EstimatedGainsGoToThePmsAndTheLog) {
    TempDir dir;
    // One header line and one event with four signals, matching the HeaderLines, EventCount and
    // pm.Count set below.
    dir.write("f.dat", "h\r\n1 2 3 4\r\n");
    s.flags.SimulationMode = false;
    s.pm.Count = 4;
    // The comma operator keeps both assignments inside the loop without braces. PM numbers start
    // at 1, and the cut-offs become 50, 100, 150 and 200.
    for (int i = 1; i <= 4; ++i) s.pm.Active[i] = true, s.pm.CutOff[i] = 50.0 * i;
    s.eventSet.FileName = (dir.path() / "f.dat").string();
    s.eventSet.HeaderLines = 1;
    s.eventSet.EventCount = 1;
    s.settings.exp.cbEnableCutOffs = true;
    form.check("cbUseAllCutOffs")->setChecked(true);
    QTest::mouseClick(form.button("EstimateGains"), Qt::LeftButton);
    EXPECT_TRUE(host.messages.empty());
    // The expected gains are the cut-offs relative to the largest: PM 2 has 100 / 200 = 0.5, and
    // PM 1 has 50 / 200 = 0.25.
    EXPECT_DOUBLE_EQ(s.pm.EstimatedGain[2], 0.5);
    EXPECT_TRUE(s.settings.exp.cbUseEstimatedGains);
    EXPECT_NE(s.expLog.plainText().find("Gains set to: 0.25\t0.5\t0.75\t1"), std::string::npos);
    EXPECT_GT(bus.count(Change::DetectorView), 0);
}

// The marks drawn by the detector view: a central PM in red, its neighbours in aqua, a set in silver.
TEST(GainMarksPicture, CentralPmsAndSetsAreDrawn) {
    TestHost host;
    RunState s{host};
    s.pm.Count = 4;
    // A square of side 40000 around the origin, numbered along its edge, so 1, 2, 3, 4, 1 traces
    // its outline.
    const double xy[4][2] = {{-20000, -20000}, {20000, -20000}, {20000, 20000}, {-20000, 20000}};
    for (int i = 0; i < 4; ++i) s.pm.X[i + 1] = xy[i][0], s.pm.Y[i + 1] = xy[i][1], s.pm.Active[i + 1] = true;
    // The step equals the side, so PMs 2 and 4 lie one step from PM 1, while PM 3 lies at 40000 x
    // sqrt(2), about 56569, and is left out.
    s.settings.exp.eStep = {"40000", 40000};
    s.detView.mainOnDetSetup = false;
    MarkCentralPm(s, 1);
    // A set is closed by naming its first PM again, hence five calls for four PMs.
    for (int pm : {1, 2, 3, 4, 1}) MarkSetPm(s, pm);
    QImage img(600, 500, QImage::Format_RGB32);
    paintDetectorView(img, s);
    // Must use the same view and picture size as the painting above, or the sampled pixels would
    // miss the PMs.
    const ViewTransform t = viewTransform(s.detView, 600, 500);
    auto at = [&](int pm) {
        const PixelPoint q = t.toPicture(s.pm.X[pm], s.pm.Y[pm]);
        return QColor(img.pixel(q.x + 5, q.y + 5));  // inside the disc, off the set's outline
    };
    EXPECT_EQ(at(1), QColor(Qt::red));
    EXPECT_EQ(at(2), QColor(0, 255, 255));
    EXPECT_EQ(at(3), QColor(Qt::white));  // one diagonal away: not a neighbour
    // The set's side between PM 2 and PM 3, halfway, in silver.
    const PixelPoint mid = t.toPicture(20000, 0);
    EXPECT_EQ(QColor(img.pixel(mid.x, mid.y)), QColor(192, 192, 192));
}

// The detector view's two marking modes: clicks on PMs mark central PMs and sets of four.
TEST(GainMarksClicks, DetectorViewModesMarkCentralPmsAndSets) {
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    s.settings.det.coPMTarrangement = 1;  // "4 PMTs": a square
    ApplyArrangement(s);
    // Takes the step from the distance between PMs 1 and 2, so that PM 2 counts as a neighbour
    // when PM 1 is clicked.
    s.settings.exp.eStep = {"1", std::hypot(s.pm.X[2] - s.pm.X[1], s.pm.Y[2] - s.pm.Y[1])};
    TLSform ls(s, bus);
    ls.refresh();
    ls.redraw();
    // Turns a PM's position into the pixel a user would hit. The transform is worked out anew for
    // each click, so it follows the current view and picture size.
    const auto click = [&](int pm) {
        const ViewTransform t = viewTransform(s.detView, ls.picture().width(), ls.picture().height());
        const PixelPoint p = t.toPicture(s.pm.X[pm], s.pm.Y[pm]);
        ls.picturePressed(QPoint(p.x, p.y), Qt::LeftButton, {});
    };
    TGainsF form(s, bus);
    // The form and the detector view meet only in the shared state here: the box sets the mode,
    // and the next click in the view acts by it.
    form.check("cbSelectIllumPMTs")->setChecked(true);
    EXPECT_EQ(s.detView.mode, ViewMode::CentralPmts);
    click(1);
    EXPECT_EQ(s.gainMarks.central[1], CentralMark::Central);
    EXPECT_EQ(s.gainMarks.central[2], CentralMark::Neighbour);

    // The four PMs around the square and the first again: one set in the window's list.
    form.check("cbDefineSets")->setChecked(true);
    EXPECT_EQ(s.detView.mode, ViewMode::Quartets);
    EXPECT_FALSE(form.check("cbSelectIllumPMTs")->isChecked());
    // In this arrangement the edge of the square runs 1, 2, 4, 3, unlike the hand-placed square of
    // the picture test.
    for (int pm : {1, 2, 4, 3, 1}) click(pm);
    // The clicks changed the shared state from the other window, so the form is refreshed by hand
    // before its list is read.
    form.refresh();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_EQ(form.cbDefinedQuartets()->currentText(), "1 sets defined");
    // One entry for the summary text and one for the set itself.
    EXPECT_EQ(form.cbDefinedQuartets()->count(), 2);

    // Another mode of the view clears the window's marking boxes.
    ls.chooseMode(ViewMode::Navigation);
    form.refresh();
    EXPECT_FALSE(form.check("cbDefineSets")->isChecked());
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

// In the program: the gains tab opens the window, and missing cut-offs bring the main window's
// cut-off tab forward.
class GainsInProgram : public ProgramFixture {};

// The form test above only sees the request recorded on its bus. Here the running program has to
// carry it out, so the check is on the main window's current tab.
TEST_F(GainsInProgram, MissingCutOffsShowTheCutOffTab) {
    TGainsF* gains = nullptr;
    for (QWidget* w : program->windows())
        if (auto* g = qobject_cast<TGainsF*>(w)) gains = g;
    // Ends the test before the null pointer is used if the program has no such window.
    ASSERT_NE(gains, nullptr);
    gains->check("cbUseAllCutOffs")->setChecked(true);
    QTest::mouseClick(gains->button("EstimateGains"), Qt::LeftButton);
    EXPECT_EQ(host.messages.back(), "Individual Cut-Offs for PMTs have to be set and activated!");
    QTabWidget* tabs = f1()->experimentalPage()->tabs();
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "   Cut-offs   ");
}

}  // namespace
}  // namespace zarp
