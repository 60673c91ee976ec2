// The detector view window: picture size, drawn PM outlines, mouse modes, strip inputs and export.

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>

#include <filesystem>

#include "session/array_settings.h"
#include "support/recording_bus.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/tlsform.h"
#include "ui/widgets/numeric_edit.h"

namespace zarp {
namespace {

struct LsFixture : ::testing::Test {
    TestHost host;
    RunState s{host};
    std::unique_ptr<TLSform> ls;
    RecordingBus bus;
    void SetUp() override {
        s.settings.det.coPMTarrangement = 1;
        ApplyArrangement(s);
        ls = std::make_unique<TLSform>(s, bus);
        ls->refresh();
        ls->redraw();
    }
    QRgb pixelAt(double x, double y) const {
        const ViewTransform t = viewTransform(s.detView, ls->picture().width(), ls->picture().height());
        const PixelPoint p = t.toPicture(x, y);
        return ls->picture().pixel(p.x, p.y) & 0xFFFFFF;
    }
    QPoint pictureAt(double x, double y) const {
        const ViewTransform t = viewTransform(s.detView, ls->picture().width(), ls->picture().height());
        const PixelPoint p = t.toPicture(x, y);
        return {p.x, p.y};
    }
    void typeInto(const char* name, const QString& text) {
        auto* e = ls->findChild<NumericEdit*>(name);
        ASSERT_NE(e, nullptr) << name;
        e->setText(text);
        Q_EMIT e->commitRequested(e);
    }
    QString textOf(const char* name) const { return ls->findChild<QLineEdit*>(name)->text(); }
};

TEST_F(LsFixture, PictureIsTheClientAreaRightOfTheStrip) {
    EXPECT_EQ(ls->windowTitle(), "LSform");
    EXPECT_EQ(ls->picture().size(), QSize(600, 500));
    EXPECT_EQ(ls->minimumSize(), QSize(200, 150));
    ls->resize(900, 420);
    QResizeEvent e(QSize(900, 420), QSize(700, 500));
    QApplication::sendEvent(ls.get(), &e);
    EXPECT_EQ(ls->picture().size(), QSize(800, 420));
    // While a run owns the picture a resize leaves it alone.
    s.flags.RunInProgress = true;
    QResizeEvent e2(QSize(500, 300), QSize(900, 420));
    QApplication::sendEvent(ls.get(), &e2);
    EXPECT_EQ(ls->picture().size(), QSize(800, 420));
    s.flags.RunInProgress = false;
}

TEST_F(LsFixture, OutlinesAreDrawnToScaleInTheirColours) {
    // "4 PMTs" at zoom 25: 5 px per mm; PM 1 of 36 mm at (-19.5, -19.5) mm.
    EXPECT_EQ(s.detView.seMagni, 25);
    EXPECT_EQ(pixelAt(-19500 + 18000, -19500), 0xFF0000u);  // right edge of PM 1, all PMs read out
    EXPECT_EQ(pixelAt(-19500, -19500 + 12000), 0xFFFFFFu);  // inside, away from the number
    EXPECT_EQ(pixelAt(0, 30000), 0xC0C0C0u);                // the silver Y axis
    // Disabled PMs are silver; in rings mode PMs outside the rings are black.
    s.pm.Disabled[4] = true;
    s.settings.det.lbActiveMode = 0;
    s.settings.sim.iSH = -19000;
    s.settings.sim.iSV = -19000;
    s.settings.det.iNumRings = 1;
    s.settings.det.iOFFPMT = 39000;
    ls->redraw();
    EXPECT_EQ(pixelAt(19500 + 18000, 19500), 0xC0C0C0u);
    // "9 PMTs" (pitch 28 mm, 25 mm PMs) with the source on PM 1: one ring reaches 1.2 x 28 mm.
    s.settings.det.coPMTarrangement = 3;
    ApplyArrangement(s);
    s.settings.det.lbActiveMode = 0;
    s.settings.sim.iSH = -28000;
    s.settings.sim.iSV = -28000;
    ls->redraw();
    EXPECT_EQ(s.pm.MainPm, 1);
    EXPECT_EQ(pixelAt(28000 + 12500, -28000), 0x000000u);  // PM 3, two pitches away
    EXPECT_EQ(pixelAt(0 + 12500, -28000), 0xFF0000u);      // PM 2, next to the main PM
}

TEST_F(LsFixture, NavigationPansZoomsAndCentres) {
    ls->picturePressed(QPoint(300, 250), Qt::LeftButton, {});
    ls->pictureMoved(QPoint(320, 240), Qt::LeftButton);
    ls->pictureReleased(QPoint(320, 240), Qt::LeftButton);
    EXPECT_EQ(s.detView.panX, 20);
    EXPECT_EQ(s.detView.panY, -10);
    ls->pictureWheel(1, {}, {});
    EXPECT_EQ(s.detView.seMagni, 26);
    EXPECT_EQ(textOf("seMagni"), "26");
    EXPECT_EQ(s.detView.panX, 21);  // round(26 * 20 / 25) keeps the same detector point in the centre
    ls->pictureDoubleClicked(QPoint(100, 100));
    EXPECT_EQ(s.detView.panX, 21 + 200);
    EXPECT_EQ(s.detView.panY, -10 + 150);
    ls->findChild<QAction*>("mmReset")->trigger();
    EXPECT_EQ(s.detView.panX, 0);
    EXPECT_EQ(s.detView.seMagni, 25);
}

TEST_F(LsFixture, ZoomAndBinInputsAreValidated) {
    typeInto("seMagni", "abc");
    EXPECT_EQ(s.detView.seMagni, 10);
    EXPECT_EQ(textOf("seMagni"), "10");
    typeInto("seMagni", "5000");
    EXPECT_EQ(s.detView.seMagni, 1000);
    EXPECT_EQ(ls->findChild<QSlider*>("tbMagni")->value(), 300);
    typeInto("iScreenBins", "x");
    EXPECT_EQ(host.lastMessage(), "Invalid input in # of bins. Setting to 1");
    EXPECT_EQ(textOf("iScreenBins"), "1");
    typeInto("iScreenBins", "12");
    EXPECT_EQ(s.detView.iScreenBins, 12);
}

TEST_F(LsFixture, PointSourceClickWritesTheSourcePosition) {
    ls->chooseMode(ViewMode::PointSource);
    EXPECT_TRUE(ls->findChild<QAction*>("mmPointSource")->isChecked());
    EXPECT_FALSE(ls->findChild<QAction*>("mmNavigation")->isChecked());
    ls->picturePressed(pictureAt(12340, -5060), Qt::LeftButton, {});
    EXPECT_EQ(s.settings.sim.iSH, 12400);  // 12.4 mm: one pixel is 200 um at this zoom
    EXPECT_EQ(s.settings.sim.iSV, -5000);
    EXPECT_GT(bus.count(Change::Settings), 0);
}

TEST_F(LsFixture, EnableDisableAndGainsActOnThePmClicked) {
    ls->chooseMode(ViewMode::EnableDisable);
    ls->picturePressed(pictureAt(19500, 19500), Qt::LeftButton, {});
    EXPECT_TRUE(s.pm.Disabled[4]);
    EXPECT_EQ(pixelAt(19500 + 18000, 19500), 0xC0C0C0u);
    ls->picturePressed(pictureAt(0, 0), Qt::LeftButton, {});  // between the PMs: nothing
    EXPECT_EQ(s.pm.DisabledCount, 1);

    ls->chooseMode(ViewMode::Gains);
    host.dialogAnswers.push_back(std::string("3"));
    ls->picturePressed(pictureAt(-19500, 19500), Qt::LeftButton, {});
    EXPECT_EQ(s.pm.Gain[3], 3.0);
    EXPECT_TRUE(s.settings.det.cbShowModGains);
}

TEST_F(LsFixture, MeasuringBoxShowsItsPanelAndDistributions) {
    auto* panel = ls->findChild<QWidget*>("pSelectionBoxRotation");
    EXPECT_TRUE(panel->isHidden());
    ls->chooseMode(ViewMode::Densitometer);
    EXPECT_FALSE(panel->isHidden());
    ls->findChild<QAction*>("mmShowX")->trigger();
    EXPECT_EQ(host.lastMessage(), "There are no data to show!");
    // The registered events of the runs, not the positions of the last run.
    for (double x : {1000.0, 9000.0, 50000.0}) s.events.records.emplace_back(1, x, 1000.0, 0.0, 0.0, 0.0);
    ls->findChild<QAction*>("mmShowX")->trigger();
    EXPECT_EQ(host.lastMessage(),
              "Selection box is not given: press left mouse button and drag to select the area");
    // Drag a box from (0, 0) to (10, 2) mm.
    ls->picturePressed(pictureAt(0, 0), Qt::LeftButton, {});
    ls->pictureMoved(pictureAt(10000, 2000), Qt::LeftButton);
    ls->pictureReleased(pictureAt(10000, 2000), Qt::LeftButton);
    ASSERT_TRUE(s.detView.box.shown);
    EXPECT_EQ(s.detView.box.sizeX, 10000);
    typeInto("iBins", "2");
    EXPECT_EQ(s.detView.iBins, 2);
    // Rotation panel: bad text, then cw.
    typeInto("iAngle", "q");
    EXPECT_EQ(host.lastMessage(), "Error in angle input value");
    EXPECT_EQ(textOf("iAngle"), "0");
    ls->findChild<QPushButton*>("bCCW")->click();
    EXPECT_EQ(s.detView.iAngle, -1.0);
    // A double click on the mode's button removes the box; leaving the mode hides the panel.
    ls->chooseMode(ViewMode::Ruler);
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(LsFixture, RulerMeasuresAndMoves) {
    ls->chooseMode(ViewMode::Ruler);
    ls->picturePressed(pictureAt(0, 0), Qt::LeftButton, {});
    ls->pictureMoved(pictureAt(3000, 4000), Qt::LeftButton);
    ls->pictureReleased(pictureAt(3000, 4000), Qt::LeftButton);
    EXPECT_TRUE(s.detView.ruler.shown);
    EXPECT_EQ(rulerLines(s.detView.ruler)[0], "delta = 5000");
    // Dragging on the line moves the whole ruler.
    ls->picturePressed(pictureAt(1400, 1800), Qt::LeftButton, {});
    ls->pictureMoved(pictureAt(2400, 1800), Qt::LeftButton);
    ls->pictureReleased(pictureAt(2400, 1800), Qt::LeftButton);
    EXPECT_EQ(s.detView.ruler.a.x, 1000);
    EXPECT_EQ(s.detView.ruler.b.x, 4000);
    EXPECT_EQ(s.detView.ruler.b.y, 4000);
}

TEST_F(LsFixture, ExportSavesTheNumberedPictureInTmp) {
    TempDir dir;
    s.ProgramDir = dir.str();
    s.settings.sim.SimNumber = 3;
    ls->findChild<QPushButton*>("bOpenLSBMPExternEd")->click();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "tmp" / "image3.jpg"));
    EXPECT_EQ(s.settings.sim.SimNumber, 4);
    ls->findChild<QCheckBox*>("cbBMP")->click();
    EXPECT_FALSE(ls->findChild<QCheckBox*>("cbJPG")->isChecked());
    ls->findChild<QPushButton*>("bOpenLSBMPExternEd")->click();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "tmp" / "image4.bmp"));
    EXPECT_EQ(host.opened.size(), 2u);
}

}  // namespace
}  // namespace zarp
