/*
 * Drives a graph window on its own and reads back pixels, field texts, captions and the shared
 * state. Data go in through DrawArrays with explicit axis limits, and the kind and bar flag in
 * state.graph must be set before that call. The picture is 470 x 370 with the plot in columns 85
 * to 445 and rows 15 to 315, so a value x lies at column 85 + 360 (x - start) / range and a value
 * y at row 315 - 300 (y - start) / range. Host and bus doubles record the messages, dialogs and
 * notifications the window sends out.
 */
#include "ui/tgf.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "support/recording_bus.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/graph/note_panel.h"

namespace zarp {
namespace {

// These include the opaque alpha byte because QImage::pixel returns it. Colours passed to
// DrawArraysAdd or stored in the scatter image are plain 0xRRGGBB, so 0xFF0000 there matches kRed
// here.
constexpr QRgb kSilver = 0xFFC0C0C0, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kBlue = 0xFF0000FF,
               kGreen = 0xFF008000, kLime = 0xFF00FF00, kRed = 0xFFFF0000, kMagenta = 0xFFFF00FF;

class GraphWindow : public ::testing::Test {
protected:
    TempDir dir;
    TestHost host;
    RunState state{host};
    RecordingBus bus;
    // Declared last so that the window is destroyed before the state and bus it refers to.
    std::unique_ptr<TGF> gf;

    void SetUp() override {
        // Image exports land in the tmp folder below this directory, so each test writes only into
        // its own temporary one.
        state.ProgramDir = dir.str();
        gf = std::make_unique<TGF>(state, bus);
    }

    QRgb px(int x, int y) const { return gf->picture().pixel(x, y); }
    // Looks the field up by object name. A wrong name gives null, which the tests would
    // dereference.
    NumericEdit* edit(const char* name) const { return gf->findChild<NumericEdit*>(name); }
    QCheckBox* box(const char* name) const { return gf->findChild<QCheckBox*>(name); }

    // A histogram of 10 bins at X = 0..9 with counts 10 * (i + 1), Y axis 0..100.
    void drawHistogram(const std::string& kind = "", const std::string& xc = "PMT hits") {
        std::vector<double> x, y;
        for (int i = 0; i < 10; ++i) x.push_back(i), y.push_back(10.0 * (i + 1));
        state.graph.GraphKind = kind;
        // The flag is on only for the call. The window remembers how the series was drawn: later
        // redraws, such as the one after an axis edit, still show bars.
        state.graph.BarMode = true;
        gf->DrawArrays(x, y, 10, 0, 9, 0, 100, xc, "Counts");
        state.graph.BarMode = false;
    }
    // Ruler from column c1 to column c2 (rows 100, 200), as the mouse would set it.
    void drag(int c1, int c2, int r1 = 100, int r2 = 200) {
        // The ruler runs from the press to the release. Commands that use only an X range take the
        // default rows, as only the columns matter to them.
        gf->pictureMouseDown(Qt::LeftButton, {c1, r1});
        gf->pictureMouseMove({c2, r2});
        gf->pictureMouseUp(Qt::LeftButton, {c2, r2});
    }
};

TEST_F(GraphWindow, PictureShowsBorderBarsAndCutOffLine) {
    // The line needs all three: a cut-off for the PM, cut-offs enabled, and that PM selected as
    // the one the graph belongs to.
    state.pm.CutOff[3] = 4.5;
    state.settings.exp.cbEnableCutOffs = true;
    state.graph.CutOffPm = 3;
    drawHistogram("Cut-off");
    EXPECT_EQ(gf->picture().size(), QSize(470, 370));
    EXPECT_EQ(px(5, 5), kSilver);
    EXPECT_EQ(px(85, 15), kBlack);   // border corner
    EXPECT_EQ(px(85, 100), kBlack);  // left border above bin 0
    EXPECT_EQ(px(300, 15), kBlack);  // top border
    EXPECT_EQ(px(120, 40), kWhite);  // inside, above the lowest bars
    // Bin 9 (count 100) at column 445 and half-width Trunc(0.5 x 360 x 9 / (9 x 9)) + 1 = 21.
    EXPECT_EQ(px(440, 20), kBlue);
    EXPECT_EQ(px(445 - 21, 310), kBlue);
    // Bin 0 (count 10): rows 285..314 only.
    EXPECT_EQ(px(90, 300), kBlue);
    EXPECT_EQ(px(90, 280), kWhite);
    // The cut-off of PM 3 at 4.5: column 85 + 180, across the plot from row 15 to 315.
    EXPECT_EQ(px(265, 16), kGreen);
    EXPECT_EQ(px(265, 250), kGreen);  // drawn over the bars
    // Tick marks below the plot: the X axis has 7 ticks at 60-pixel steps.
    EXPECT_EQ(px(85 + 60, 318), kBlack);
    // Seven ticks make six steps, so the step is 9 / 6 = 1.5.
    EXPECT_EQ(edit("eXstep")->text(), "1.5");
    EXPECT_EQ(edit("eYstop")->text(), "100");
    // The context menu follows the graph kind given to the last draw.
    EXPECT_EQ(gf->currentPopup(), gf->findChild<QMenu*>("pumCutOff"));
    EXPECT_DOUBLE_EQ(state.graph.XStop, 9);

    state.pm.CutOff[3] = 1e10;  // no cut-off: no line
    // A redraw reads the cut-off from the state again, so a changed value shows without passing
    // the data a second time.
    gf->RedrawGraph();
    EXPECT_NE(px(265, 16), kGreen);
}

TEST_F(GraphWindow, OnePointBarFillsThePlotWidth) {
    std::vector<double> x = {3}, y = {1};
    state.graph.BarMode = true;
    // Both X limits are 3, which would give a zero range to divide by. They become 2 and 4, and
    // the step is 2 / 6 = 0.33333.
    gf->DrawArrays(x, y, 1, 3, 3, 0, 2, "X", "Y");
    EXPECT_EQ(edit("eXstart")->text(), "2");  // equal limits widened by one
    EXPECT_EQ(edit("eXstep")->text(), "0.33333");
    // With one point there is no spacing to derive a bar width from, so the bar covers columns 85
    // to 445, borders included, and stops exactly there.
    EXPECT_EQ(px(85, 300), kBlue);
    EXPECT_EQ(px(445, 300), kBlue);
    EXPECT_EQ(px(84, 300), kSilver);
    EXPECT_EQ(px(446, 300), kSilver);
    EXPECT_EQ(px(265, 160), kWhite);  // y = 1 of 0..2: top at row 165
    EXPECT_EQ(px(265, 170), kBlue);
}

TEST_F(GraphWindow, OverlaysThirdAddReplacesSlotTwoAndDrawArraysRemovesThem) {
    std::vector<double> x = {0, 10}, y = {0, 10};
    gf->DrawArrays(x, y, 2, 0, 10, 0, 10, "X", "Y");  // X 36 px, Y 30 px per unit
    const std::vector<double> a = {2}, b = {5}, c = {8};
    // Overlays use the axes of the main series: the point (2, 2) lands at column 85 + 2 x 36 = 157
    // and row 315 - 2 x 30 = 255.
    gf->DrawArraysAdd(a, a, 1, 0xFF0000, 5);
    gf->DrawArraysAdd(b, b, 1, 0x00FF00, 5);
    EXPECT_EQ(px(85 + 72, 315 - 60), kRed);
    EXPECT_EQ(px(85 + 180, 315 - 150), kLime);
    // There are two overlay slots. A third series takes the second slot, so the red point stays
    // and the green one disappears.
    gf->DrawArraysAdd(c, c, 1, 0xFF00FF, 7);
    EXPECT_EQ(px(85 + 72, 315 - 60), kRed);
    EXPECT_EQ(px(85 + 180, 315 - 150), kWhite);
    // A size of 7 reaches 3 pixels either side of the centre, so offset 3 is still coloured and
    // offset 4 is not.
    EXPECT_EQ(px(85 + 288 + 3, 315 - 240 + 3), kMagenta);  // 7 x 7 square
    EXPECT_EQ(px(85 + 288 + 4, 315 - 240), kWhite);
    // A new main series drops both overlays, even with the same data and captions.
    gf->DrawArrays(x, y, 2, 0, 10, 0, 10, "X", "Y");
    EXPECT_EQ(px(85 + 72, 315 - 60), kWhite);
    EXPECT_EQ(px(85 + 288, 315 - 240), kWhite);
    EXPECT_EQ(px(85 + 360, 15), kBlue);  // the main series' point (10, 10)
    EXPECT_EQ(px(445, 200), kBlack);     // right border
    EXPECT_EQ(px(200, 315), kBlack);     // bottom border
}

TEST_F(GraphWindow, TooManyPointsMessageAndAsciiExportOf4000Lines) {
    std::vector<double> x(4001), y(4001, 1.0);
    for (int i = 0; i < 4001; ++i) x[static_cast<size_t>(i)] = i;
    gf->DrawArrays(x, y, 4001, 0, 4000, 0, 2, "X", "Y");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Only the first 4001 data points will be displayed!");
    // One point more than the model holds was passed, so the last one is dropped, and the export
    // below writes one line for each point kept.
    EXPECT_EQ(gf->model().main.count(), 4000);

    const std::string path = (dir.path() / "g.dat").string();
    // Queues the file name that the host returns when the export opens its dialog.
    host.dialogAnswers.push_back(path);
    gf->action("miExportAscii")->trigger();
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) ++lines;
    EXPECT_EQ(lines, 4000);

    // The kind is checked before the dialog opens: the dialog count stays at the one from the
    // first export.
    state.graph.GraphKind = "Scatter Spread";
    gf->action("miExportAscii")->trigger();
    EXPECT_EQ(host.lastMessage(), "Not possible to save for this graph type");
    EXPECT_EQ(host.dialogs.size(), 1u);
}

TEST_F(GraphWindow, ProgrammaticEditAppliesAtOnceAndLocksTheAxis) {
    drawHistogram();
    // Text set by code takes effect immediately, unlike typed text, which waits for Enter. Only
    // the edited axis is locked.
    edit("eXstart")->setText("-3");
    EXPECT_TRUE(box("cbXlock")->isChecked());
    EXPECT_FALSE(box("cbYlock")->isChecked());
    EXPECT_EQ(edit("eXtick")->text(), "-3");  // start also sets the first tick
    // The stop stays at 9, so the range is now 12, and the bar at 0 moves as worked out below.
    EXPECT_DOUBLE_EQ(gf->model().x.start, -3);
    // The bin at 0 moved right: 360 (0 + 3) / 12 = 90 columns.
    EXPECT_EQ(px(85 + 90, 300), kBlue);

    // Same captions keep the lock; a new X caption releases it.
    drawHistogram();
    EXPECT_TRUE(box("cbXlock")->isChecked());
    EXPECT_EQ(edit("eXstart")->text(), "-3");
    // The new caption says the axis shows another quantity, so the old limits are dropped and the
    // passed 0 to 9 apply again.
    drawHistogram("", "Energy");
    EXPECT_FALSE(box("cbXlock")->isChecked());
    EXPECT_EQ(edit("eXstart")->text(), "0");
}

TEST_F(GraphWindow, TypedEditAppliesOnEnterAndInvalidInputIsReset) {
    drawHistogram();
    // Focus and typed keys need a shown, active window, so this test cannot work on the hidden one
    // as most others do.
    gf->show();
    QApplication::setActiveWindow(gf.get());
    NumericEdit* e = edit("eYstop");
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, "5x0");  // the key filter drops "x"
    EXPECT_EQ(e->text(), "50");
    // Typing locks the axis at the first accepted key, while the model keeps its old stop until
    // the entry is committed.
    EXPECT_TRUE(box("cbYlock")->isChecked());
    EXPECT_DOUBLE_EQ(gf->model().y.stop, 100);  // not applied while typing
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(gf->model().y.stop, 50);
    EXPECT_EQ(gf->model().y.lastTick, 2);  // step 20 of the auto scale: 0, 20, 40
    EXPECT_FALSE(e->hasFocus());           // Enter leaves the field

    // A key the filter drops is no typing: the X axis stays auto.
    NumericEdit* xs = edit("eXstart");
    // The lock depends on a real change of text: neither the refused key nor the Enter on an
    // unchanged field may set it.
    xs->setFocus();
    QTest::keyClicks(xs, "x");
    EXPECT_FALSE(box("cbXlock")->isChecked());
    EXPECT_TRUE(gf->model().x.autoScale);
    QTest::keyClick(xs, Qt::Key_Return);
    EXPECT_FALSE(box("cbXlock")->isChecked());

    NumericEdit* s = edit("eXstep");
    s->setFocus();
    s->selectAll();
    // The key filter lets "1e" through because it can begin a valid number. The full check comes
    // only at the commit, which the Down key triggers just as Enter does, and the former step 1.5
    // is put back.
    QTest::keyClicks(s, "1e");
    QTest::keyClick(s, Qt::Key_Down);
    EXPECT_EQ(host.lastMessage(), "Ivalid input in the X step value. Resetting");
    EXPECT_EQ(s->text(), "1.5");
    EXPECT_DOUBLE_EQ(gf->model().x.step, 1.5);
    EXPECT_TRUE(s->hasFocus());  // a refused value keeps the field
    gf->hide();
}

TEST_F(GraphWindow, UncheckingALockReturnsTheAxisToAuto) {
    drawHistogram();
    edit("eXstop")->setText("20");
    EXPECT_EQ(edit("eXstop")->text(), "20");
    // Draws a ruler first, so that the last check proves that going back to auto scale removes it.
    drag(100, 200);
    box("cbXlock")->setChecked(false);
    EXPECT_EQ(edit("eXstop")->text(), "9");
    EXPECT_FALSE(gf->model().ruler.shown);
}

TEST_F(GraphWindow, RulerCaptionZoomAndRemoveMarkers) {
    drawHistogram();  // X 0..9 (40 px per unit), Y 0..100 (3 px per unit)
    // Column 125 is (125 - 85) / 40 = 1 and row 165 is (315 - 165) / 3 = 50. Outside the plot, as
    // at (5, 5), the caption loses its coordinates.
    gf->pictureMouseMove({125, 165});
    EXPECT_EQ(gf->windowTitle(), "GF    X: 1    Y: 50");
    gf->pictureMouseMove({5, 5});
    EXPECT_EQ(gf->windowTitle(), "GF");

    // Without a ruler there is no box to zoom to, so the button only explains what to do.
    gf->findChild<QPushButton*>("bZoom")->click();
    EXPECT_EQ(host.lastMessage(), "Click-drag-relase to set the zoom box");

    // The press is at X = 1, Y = 20 and the move ends at X = 4, Y = 70, giving the deltas 3 and
    // 50. After the release only the deltas stay in the caption.
    gf->pictureMouseDown(Qt::LeftButton, {125, 255});
    gf->pictureMouseMove({245, 105});
    EXPECT_EQ(gf->windowTitle(), "GF    X: 4    Y: 70      DeltaX=3  DeltaY=50");
    gf->pictureMouseUp(Qt::LeftButton, {245, 105});
    EXPECT_TRUE(gf->model().ruler.shown);
    EXPECT_EQ(gf->windowTitle(), "GF        DeltaX=3  DeltaY=50");

    // The ruler's corners become the new limits, in ascending order although the drag ran upwards.
    // Both axes are locked to hold them, and the used ruler is removed.
    gf->findChild<QPushButton*>("bZoom")->click();
    EXPECT_TRUE(box("cbXlock")->isChecked());
    EXPECT_TRUE(box("cbYlock")->isChecked());
    EXPECT_EQ(edit("eXstart")->text(), "1");
    EXPECT_EQ(edit("eXstop")->text(), "4");
    EXPECT_EQ(edit("eYstart")->text(), "20");
    EXPECT_EQ(edit("eYstop")->text(), "70");
    EXPECT_EQ(edit("eXtick")->text(), "1");
    EXPECT_EQ(edit("eXstep")->text(), "1.5");  // steps unchanged
    EXPECT_FALSE(gf->model().ruler.shown);

    drag(100, 200);
    gf->action("miMeasureOFF")->trigger();
    EXPECT_FALSE(gf->model().ruler.shown);
    EXPECT_FALSE(gf->model().ruler.dragging);
}

TEST_F(GraphWindow, RangeCommandsWriteSettingsAndRedrawTheMarkerLines) {
    drawHistogram("SumCutOff");  // 40 px per unit
    QMenu* popup = gf->currentPopup();
    ASSERT_EQ(popup, gf->findChild<QMenu*>("pumSumCutOff"));
    // Drops what the drawing itself reported, so that the counts below belong to the menu
    // commands.
    bus.notified.clear();
    gf->action("miSetSumCutOffs")->trigger();
    EXPECT_EQ(host.lastMessage(),
              "Select a range first: min and max cut-of will be set according to the selected range");
    EXPECT_FALSE(state.settings.exp.cbSumCutOffs);
    EXPECT_EQ(bus.count(Change::Settings), 0);

    // Column 325 is (325 - 85) / 40 = 6 and column 165 is 2. The command sorts the ends, so a drag
    // to the left still gives minimum 2 and maximum 6.
    drag(325, 165);  // right to left: 6 .. 2
    gf->action("miSetSumCutOffs")->trigger();
    EXPECT_TRUE(state.settings.exp.cbSumCutOffs);
    EXPECT_EQ(state.settings.exp.eMinSum.text, "2");
    EXPECT_EQ(state.settings.exp.eMaxSum.text, "6");
    EXPECT_EQ(bus.count(Change::Settings), 1);
    // The command redraws the graph itself, so lines stand at both new limits without another draw
    // call.
    EXPECT_EQ(px(165, 16), kGreen);
    EXPECT_EQ(px(325, 16), kGreen);

    drawHistogram("Cut-off");
    // Set after the drawing, which works because the command reads the PM number when it is
    // triggered.
    state.graph.CutOffPm = 2;
    // The columns are X = 3 and X = 4, and the cut-off becomes their middle, 3.5. The command then
    // moves on to PM 3 and asks for its distribution.
    drag(205, 245);
    gf->action("miSetCutOffNext")->trigger();
    EXPECT_DOUBLE_EQ(state.pm.CutOff[2], 3.5);
    EXPECT_EQ(state.settings.exp.iPMTNum, 3);
    EXPECT_EQ(bus.count(Change::SignalDistribution), 1);  // of PM iPMTNum

    drawHistogram("LRF");
    EXPECT_EQ(gf->currentPopup(), nullptr);
}

TEST_F(GraphWindow, ScalePanelToggleAndClose) {
    EXPECT_EQ(gf->height(), 511);
    QAction* a = gf->action("ShowHide");
    EXPECT_EQ(a->text(), "Hide X/Y scale panel");
    a->trigger();
    // The panel takes 511 - 421 = 90 pixels of the window's height.
    EXPECT_EQ(gf->height(), 421);
    EXPECT_EQ(a->text(), "Show X/Y scale panel");
    // A double click on the window does the same as the menu action, in either direction.
    QTest::mouseDClick(gf.get(), Qt::LeftButton, {}, QPoint(300, 400));
    EXPECT_EQ(gf->height(), 511);
    EXPECT_TRUE(gf->scalePanelShown());

    gf->show();
    drawHistogram("EnergyTotal");
    // Closing a graph of this kind also hides the window that belongs to it, and clears the kind
    // so that the graph no longer counts as showing that data.
    gf->action("mgClose")->trigger();
    EXPECT_EQ(bus.hidden, std::vector<WindowKey>{WindowKey::TInfo});
    EXPECT_TRUE(state.graph.GraphKind.empty());
    EXPECT_FALSE(gf->isVisible());
}

TEST_F(GraphWindow, CloneIsAnIndependentCopyWithANote) {
    drawHistogram("Cut-off");
    const std::vector<double> a = {4};
    gf->DrawArraysAdd(a, a, 1, 0xFF0000, 5);
    drag(100, 200);
    // The pointer turns null when the clone is deleted, which the end of the test checks.
    QPointer<TGF> c = gf->bFixCloneClick();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isClone());
    // Only the start of the title is compared, because ruler or coordinate text may follow the
    // name.
    EXPECT_EQ(c->windowTitle().left(4), "GF_1");
    EXPECT_EQ(c->picture(), gf->picture());
    EXPECT_EQ(c->model().main.count(), 10);
    EXPECT_EQ(c->model().addedCount, 1);
    EXPECT_TRUE(c->model().ruler.shown);
    // The clone carries its own graph state, so it keeps its kind while the main window goes on to
    // other graphs.
    EXPECT_EQ(c->graphState().GraphKind, "Cut-off");
    EXPECT_EQ(c->currentPopup(), nullptr);
    EXPECT_FALSE(c->findChild<QPushButton*>("bFixClone")->isVisible());
    auto* note = c->findChild<NotePanel*>("pNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->edit()->text(), "comments");

    // Editing the clone redraws the clone only.
    c->findChild<NumericEdit*>("eXstop")->setText("18");
    EXPECT_DOUBLE_EQ(c->model().x.stop, 18);
    EXPECT_DOUBLE_EQ(gf->model().x.stop, 9);
    EXPECT_NE(c->picture(), gf->picture());

    // Axis settings copied in the clone paste into the main window.
    c->findChild<QPushButton*>("bCopySettings")->click();
    gf->findChild<QPushButton*>("bPasteSettings")->click();
    EXPECT_EQ(edit("eXstop")->text(), "18");
    EXPECT_TRUE(box("cbXlock")->isChecked());
    EXPECT_TRUE(box("cbYlock")->isChecked());

    state.graph.GraphKind = "Scatter Spread";
    gf->DrawArrays(a, a, 1, 0, 1, 0, 1, "a", "b");
    // Uses isHidden because the main window is not shown in this test, and isVisible would be
    // false for any of its children.
    EXPECT_TRUE(gf->findChild<QPushButton*>("bFixClone")->isHidden());

    c->close();
    // The clone is deleted later, not within close(). No event loop runs here, so the pending
    // deletion is delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(c.isNull());
    EXPECT_EQ(state.graph.GraphKind, "Scatter Spread");  // the clone's own kind was cleared
}

TEST_F(GraphWindow, ScatterKindsShowTheScatterImageAndRerunOnAxisChange) {
    // Image coordinates count from the plot's top left corner, so (10, 20) appears at picture
    // pixel (95, 35).
    state.graph.ScatterImage.at(10, 20) = 0x123456;
    state.graph.GraphKind = "Scatter energies";
    const std::vector<double> a = {0.5};
    gf->DrawArrays(a, a, 1, 0, 1, 0, 1, "Loaded", "Reconstructed");
    EXPECT_EQ(px(85 + 10, 15 + 20), 0xFF123456);
    edit("eYstop")->setText("2");
    // The window cannot rescale a ready-made image, so it reports the new axes on the bus and
    // keeps its kind for the redraw that follows.
    EXPECT_EQ(bus.count(Change::ScatterAxes), 1);
    EXPECT_EQ(state.graph.GraphKind, "Scatter energies");
}

TEST_F(GraphWindow, ImageExportsGoToTmpWithTheMarkerTexts) {
    drawHistogram();
    // The number becomes part of the file name and goes up by one with each export, in either
    // format, so successive files do not overwrite each other.
    state.settings.sim.SimNumber = 12;
    gf->action("miExportBMP")->trigger();
    const auto bmp = dir.path() / "tmp" / "graph12.bmp";
    ASSERT_TRUE(std::filesystem::exists(bmp));
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(host.opened[0]), bmp);
    EXPECT_EQ(state.settings.sim.SimNumber, 13);
    QImage back(QString::fromStdString(bmp.string()));
    ASSERT_EQ(back.size(), QSize(470, 370));
    EXPECT_EQ(back.pixel(440, 20), kBlue);
    EXPECT_EQ(back.pixel(5, 5), kSilver);

    drag(125, 245, 100, 150);
    gf->action("miExportJPG")->trigger();
    const auto jpg = dir.path() / "tmp" / "graph13.jpg";
    ASSERT_TRUE(std::filesystem::exists(jpg));
    EXPECT_EQ(state.settings.sim.SimNumber, 14);
    std::ifstream in(jpg, std::ios::binary);
    // Only the signature is checked for the JPEG, since its compression alters pixel values. Exact
    // colours are compared on the BMP files.
    unsigned char soi[2] = {0, 0};
    in.read(reinterpret_cast<char*>(soi), 2);
    EXPECT_EQ(soi[0], 0xFF);  // JPEG start of image
    EXPECT_EQ(soi[1], 0xD8);

    // The export carries the marker texts; the window's picture does not.
    gf->action("miExportBMP")->trigger();
    QImage marked(QString::fromStdString((dir.path() / "tmp" / "graph14.bmp").string()));
    // Text pixels are antialiased: count the red-dominated ones below the lower marker (row 150).
    auto reddish = [](const QImage& img) {
        int n = 0;
        for (int y = 157; y < 185; ++y)
            for (int x = 125; x <= 245; ++x) {
                const QRgb c = img.pixel(x, y);
                if (qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110) ++n;
            }
        return n;
    };
    EXPECT_GT(reddish(marked), 40);
    EXPECT_EQ(marked.pixel(125, 100), kRed);  // a cross
    // The texts are painted on the exported copy, so the same band of the window's own picture
    // must hold none.
    EXPECT_EQ(reddish(gf->picture()), 0);
}

}  // namespace
}  // namespace zarp
