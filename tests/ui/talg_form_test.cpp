// The "Reconstruction algorithms and Light Response Function" window on the offscreen platform.

#include "ui/talg_form.h"
#include "session/engine_inputs.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "reconstruction/cog.h"
#include "support/recording_bus.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Drives the algorithms window through its widgets and checks both the texts it shows and the run
// state behind them. Data goes two ways: a typed or clicked input changes s, while a value the
// test writes straight into s reaches the widgets through form.refresh(). The user messages end up
// in host and the change notifications are counted by bus. Members are built in declaration order
// and destroyed in reverse, so the window's state and bus exist before it and outlive it.
class AlgFormTest : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    TAlgForm form{s, bus};

    // The window is already built when SetUp runs, so the values written here need the closing
    // refresh to reach its fields.
    void SetUp() override {
        s.pm.Count = 1;
        // PM numbers start at 1: the only PM is number 1, the number the expected-hits test gets
        // back.
        s.pm.Active[1] = true;
        s.settings.alg.iAreaStep = 2000;  // coarse elements: quick generations
        form.refresh();
    }
    // Setting the text alone commits nothing; the emitted signal plays the user finishing the
    // entry. Its handler runs before the emit returns, so a test can check the outcome on the next
    // line.
    void type(const QString& field, const QString& text) {
        NumericEdit* e = form.edit(field);
        e->setText(text);
        Q_EMIT e->commitRequested(e);
    }
};

TEST_F(AlgFormTest, CaptionGroupsAndStartState) {
    EXPECT_EQ(form.windowTitle(), "Reconstruction algorithms and Light Response Function");
    EXPECT_EQ(form.objectName(), "TAlgForm");
    EXPECT_NE(form.findChild<QWidget*>("gbLRF"), nullptr);
    EXPECT_NE(form.findChild<QWidget*>("gbStretch"), nullptr);
    EXPECT_NE(form.methodGroupsColumn(), nullptr);
    EXPECT_EQ(form.lResponseReady()->text(), "LRF is NOT ready");
    EXPECT_EQ(form.eRespMode()->text(), "1D-response (isotropic)");
    EXPECT_EQ(form.edit("eMaxIndexLength")->text(), "0");
    EXPECT_EQ(form.edit("iAreaStep")->text(), "2000");
    // In 1D mode this box is checked but disabled, so a click cannot leave both modes unchecked.
    // The mode is changed through cbForce2Dresponse instead.
    EXPECT_TRUE(form.check("cbForce1Dresponse")->isChecked());
    EXPECT_FALSE(form.check("cbForce1Dresponse")->isEnabled());
    // The table commands wait for an LRF.
    for (const char* b : {"sSaveResp", "bSaveRespArray", "Button1", "bShowResp", "bRespStop"})
        EXPECT_FALSE(form.button(b)->isEnabled()) << b;
    EXPECT_FALSE(form.check("cbAutomaticStrech")->isEnabled());  // only with Stretched CoG
}

TEST_F(AlgFormTest, GenerateShowsTheReadyLrf) {
    // The handler returns only after the generation has finished, so the state and the labels can
    // be checked at once.
    form.sbGenRespClick();
    EXPECT_TRUE(s.flags.LrfReady);
    EXPECT_EQ(form.lResponseReady()->text(), "LRF is READY");
    EXPECT_TRUE(form.check("cbResponseReady")->isChecked());
    EXPECT_EQ(form.edit("eMaxIndexLength")->text(), "54000");  // 1.5 x 36000 for one PM
    // The report, and what the LRF was made for with the time it took.
    EXPECT_EQ(form.Memo1()->toPlainText().toStdString(),
              "Response data calculated up to 54000 um\nCenter of Gravity, 1 PMT, 250000 photons/n, 0.00 s");
    // The gauge goes back to 0 when a generation ends instead of staying at its last value.
    EXPECT_EQ(form.MemoProgress()->value(), 0);
    EXPECT_FALSE(form.button("bRespStop")->isEnabled());
    EXPECT_TRUE(form.button("sSaveResp")->isEnabled());
    EXPECT_FALSE(form.button("bSaveRespArray")->isEnabled());  // 1D mode
    ASSERT_EQ(host.bracket.size(), 2u);                        // a run of its own

    // Another window unchecks the ready box: the LRF is not ready any more.
    form.check("cbResponseReady")->setChecked(false);
    EXPECT_FALSE(s.flags.LrfReady);
    EXPECT_EQ(form.lResponseReady()->text(), "LRF is NOT ready");
}

TEST_F(AlgFormTest, SpanFieldRegeneratesOrResets) {
    type("eMaxIndexLength", "abc");
    EXPECT_EQ(host.lastMessage(), "Ivalid input LRF span. Resetting!");
    EXPECT_EQ(form.edit("eMaxIndexLength")->text(), "0");
    // A number can be refused as well as a text: 500000 is beyond the largest span the field
    // takes.
    type("eMaxIndexLength", "500000");
    EXPECT_EQ(host.lastMessage(), "Too large!");
    // A valid span needs no press of the generate button: committing it makes the LRF at once.
    type("eMaxIndexLength", "30000");
    EXPECT_TRUE(s.flags.LrfReady);
    // One bin covers 100 um, so a span of 30000 um gives 30000 / 100 = 300.
    EXPECT_EQ(s.lrf.ResponseMaxIndex, 300);
    EXPECT_EQ(form.edit("eMaxIndexLength")->text(), "30000");
    // Results made stale set the span back to 0.
    InvalidateResults(s);
    form.refresh();
    EXPECT_EQ(form.edit("eMaxIndexLength")->text(), "0");
}

TEST_F(AlgFormTest, TwoDimensionalSwitch) {
    // click() toggles the box and runs its handler as a user's click would, so the same call later
    // in the test switches back to 1D.
    form.check("cbForce2Dresponse")->click();
    EXPECT_TRUE(s.lrf.Mode2D);
    EXPECT_FALSE(form.check("cbForce1Dresponse")->isChecked());
    EXPECT_EQ(form.eRespMode()->text(), "2D-response, 45degrees elementary sector");
    // The sector in the text follows the PM shape: shape 2 turns 45 degrees into 30 while the mode
    // stays 2D.
    s.settings.det.cbPMTshape = 2;
    form.refresh();
    EXPECT_EQ(form.eRespMode()->text(), "2D-response, 30degrees elementary sector");
    form.check("cbForce2Dresponse")->click();
    EXPECT_FALSE(s.lrf.Mode2D);
    // Least squares: the click is undone.
    s.settings.sim.coAlgorithmSelector = kLeastSquares;
    // The box is already toggled when its handler runs, so refusing 2D has to restore the box as
    // well as keep Mode2D false.
    form.check("cbForce2Dresponse")->click();
    EXPECT_FALSE(form.check("cbForce2Dresponse")->isChecked());
    EXPECT_FALSE(s.lrf.Mode2D);
}

TEST_F(AlgFormTest, OffsetFieldsAndShowLrf) {
    // The offset is kept in Cartesian and polar form, and a commit in one pair recomputes the
    // other. X=3000 and Y=4000 give R = sqrt(9e6 + 16e6) = 5000 and Phi = 53.13 degrees, shown as
    // 53.
    type("eX", "3000");
    type("eY", "4000");
    EXPECT_EQ(form.edit("eR")->text(), "5000");
    EXPECT_EQ(form.edit("ePhi")->text(), "53");
    // R stays 5000 while Phi turns to 0, so the whole offset moves onto X.
    type("ePhi", "0");
    EXPECT_EQ(form.edit("eX")->text(), "5000");
    EXPECT_EQ(form.edit("eY")->text(), "0");
    type("eR", "x");
    EXPECT_EQ(host.lastMessage(), "Ivalid input in R. Setting to 0");
    EXPECT_EQ(form.edit("eR")->text(), "0");
    form.sbGenRespClick();
    // Phi is still 0 from the earlier entry, so R=100 means X=100 and Y=0 in the report below.
    type("eR", "100");
    form.bShowRespClick();
    EXPECT_TRUE(form.Memo1()->toPlainText().startsWith("Response(1D): "));
    EXPECT_TRUE(form.Memo1()->toPlainText().contains("   X=100 Y=0 (R=100 Phi=0)"));
}

TEST_F(AlgFormTest, ExpectedHitsWhileTheButtonIsHeld) {
    QPushButton* b = form.button("sbShowHideRespHits");
    EXPECT_FALSE(b->isEnabled());  // no LRF yet
    form.sbGenRespClick();
    ASSERT_TRUE(b->isEnabled());
    // The hits are read from the LRF at the distance of the PM from the source, so this value
    // selects the bin compared below.
    s.settings.sim.iSH = 1000;
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_TRUE(s.detView.showLrfHits);
    ASSERT_EQ(s.detView.lrfHits.size(), 1u);
    EXPECT_EQ(s.detView.lrfHits[0].pm, 1);
    EXPECT_EQ(s.detView.lrfHits[0].value,
              std::llround(s.lrf.CommonResponse[10]));  // 1000 um from the PM: bin 10 exactly
    QTest::mouseRelease(b, Qt::LeftButton);
    EXPECT_FALSE(s.detView.showLrfHits);
    // One notification for the press that shows the hits and one for the release that hides them.
    EXPECT_EQ(bus.count(Change::DetectorView), 2);
    // A PM beyond the span: the message, and nothing drawn.
    s.settings.sim.iSH = 60000;
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_EQ(host.lastMessage(), "Too short response file limits");
    EXPECT_FALSE(s.detView.showLrfHits);
    QTest::mouseRelease(b, Qt::LeftButton);
    // Still 2: neither the refused press nor its release asks for a redraw.
    EXPECT_EQ(bus.count(Change::DetectorView), 2);
}

TEST_F(AlgFormTest, AGenerationElsewhereShowsTheWindowForItsDuration) {
    ASSERT_FALSE(form.isVisible());
    // The flags are set by hand, so the test sees the window in the middle of a generation without
    // running one.
    s.lrf.GenerationRunning = true;  // as inside GenerateResponse, seen at the gauge's next tick
    s.lrf.GenerationProgress = 40;
    form.refresh();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.MemoProgress()->value(), 40);
    s.lrf.GenerationRunning = false;
    form.refresh();
    EXPECT_FALSE(form.isVisible());
    // A window the user had open stays open.
    form.show();
    // The window is already visible here, so the end of the generation must not hide it. Only a
    // window that the generation itself opened is closed again.
    s.lrf.GenerationRunning = true;
    form.refresh();
    s.lrf.GenerationRunning = false;
    form.refresh();
    EXPECT_TRUE(form.isVisible());
}

TEST_F(AlgFormTest, StretchGroup) {
    type("eStrechX", "0.001");
    EXPECT_EQ(host.lastMessage(), "Ivalid input in \"Strech in X\". Setting to 1");
    EXPECT_EQ(form.edit("eStrechX")->text(), "1");
    type("eStrechY", "1.2");
    EXPECT_DOUBLE_EQ(s.settings.alg.eStrechY.value, 1.2);
    // The automatic stretch box is enabled only for this method, and click() does nothing on a
    // disabled box, so the method and the refresh come first.
    s.settings.sim.coAlgorithmSelector = kStretchedCoG;
    form.refresh();
    ASSERT_TRUE(form.check("cbAutomaticStrech")->isEnabled());
    form.check("cbAutomaticStrech")->click();
    EXPECT_TRUE(s.settings.alg.cbAutomaticStrech);
    // Switching automatic stretch on does not produce the stretch data, so the label still reports
    // it missing.
    EXPECT_EQ(form.lS()->text(), "Strech data is NOT ready");
}

}  // namespace
}  // namespace zarp
