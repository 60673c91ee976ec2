// The PM table window on the offscreen platform: reached from the main window, its grid, edits,
// menus, overlap label and the selected PM on the detector view.

#include "ui/tpmt_form.h"

#include <gtest/gtest.h>
#include <QCloseEvent>

#include "geometry/pm_layout.h"
#include "geometry/pm_table.h"
#include "program_fixture.h"
#include "session/array_settings.h"
#include "ui/detector_view/detector_painter.h"

namespace zarp {
namespace {

// Runs the whole program and checks that the PM grid, the PM arrays of the run state, the main
// window's controls and the detector view stay in step. Tests act through the widgets and read the
// result back from the grid and from st(). Grid rows count from 0 but the PM arrays from 1, so row
// r shows PM r + 1. The window exists hidden from the start, and an answer for a file dialog must
// be queued before the click that opens the dialog.
class PmTableWindow : public ProgramFixture {
protected:
    // Searches the program's windows by type on each call and gives null if there is no such
    // window; the other helpers dereference the result unchecked.
    TPMTform* table() {
        for (QWidget* w : program->windows())
            if (auto* t = qobject_cast<TPMTform*>(w)) return t;
        return nullptr;
    }
    RunState& st() { return program->state(); }
    QString cell(int row, int column) { return table()->sgPMTs()->item(row, column)->text(); }
    void open() { f1()->button("bShowPMTtable")->click(); }
    void select(int row) { table()->sgPMTs()->selectRow(row); }
};

TEST_F(PmTableWindow, AdjustPmPositionsShowsTheTable) {
    // Stops here on a missing window, before the calls below would go through a null pointer.
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(table()->objectName(), "TPMTform");
    EXPECT_EQ(table()->windowTitle(), QString::fromUtf8("ZARP — PM table"));
    EXPECT_FALSE(table()->isVisible());
    EXPECT_TRUE(f1()->button("bShowPMTtable")->isEnabled());
    open();
    EXPECT_TRUE(table()->isVisible());
    QTableWidget* g = table()->sgPMTs();
    ASSERT_EQ(g->rowCount(), 4);
    ASSERT_EQ(g->columnCount(), 3);
    EXPECT_EQ(g->horizontalHeaderItem(0)->text(), "PMT#");
    EXPECT_EQ(g->horizontalHeaderItem(1)->text(), "X center, um");
    EXPECT_EQ(g->horizontalHeaderItem(2)->text(), "Y center, um");
    // Row 1 is PM 2. The four centres lie 39 mm apart around the origin, so its X is 39000 / 2 =
    // 19500 and its Y is -19500.
    EXPECT_EQ(cell(1, 0), "2");
    EXPECT_EQ(cell(1, 1), "19500");
    EXPECT_EQ(cell(1, 2), "-19500");
    EXPECT_FALSE(g->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(table()->labConflict()->text(), "no overlap");
    EXPECT_EQ(g->item(0, 1)->background().color(), QColor(240, 240, 240));
    EXPECT_EQ(table()->bAddPMT()->text(), "Add one PMT");
    EXPECT_EQ(table()->bRemoveThisPMT()->text(), "Remove selected PMT");
    for (const char* a : {"LoadPMTs", "SavePMT", "InvertY", "miSwapXY"})
        EXPECT_NE(table()->action(a), nullptr) << a;
    EXPECT_EQ(table()->action("InvertY")->text(), "Invert Y scale");
    EXPECT_EQ(table()->action("miSwapXY")->text(), "Swap X and Y axis");
}

TEST_F(PmTableWindow, BadCellIsRefusedAndTheWindowStaysOnce) {
    open();
    // Setting the item's text raises the grid's change signal just as a finished edit does, so no
    // cell editor is needed. A centre is a whole number of micrometres, so "12.5" is refused.
    table()->sgPMTs()->item(0, 1)->setText("12.5");
    EXPECT_EQ(host.lastMessage(), "Error in PMT center position input! Resetting value");
    EXPECT_EQ(cell(0, 1), "-19500");
    EXPECT_EQ(st().pm.X[1], -19500);
    // The bad cell makes the window refuse one close only; the second attempt below succeeds.
    EXPECT_FALSE(table()->close());
    EXPECT_TRUE(table()->isVisible());
    EXPECT_TRUE(table()->close());
}

TEST_F(PmTableWindow, EditedCentreSwitchesTheMainWindowToTheTable) {
    open();
    // Row 2, column 2 is the Y of PM 3. The sign and leading zero are accepted as input, and the
    // cell is rewritten from the number: "+021000" becomes "21000".
    table()->sgPMTs()->item(2, 2)->setText("+021000");
    EXPECT_EQ(cell(2, 2), "21000");
    EXPECT_EQ(st().pm.Y[3], 21000);
    EXPECT_EQ(st().settings.det.coPMTarrangement, kArrangementFromTable);
    EXPECT_EQ(f1()->combo("coPMTarrangement")->currentIndex(), kArrangementFromTable);
    EXPECT_FALSE(f1()->edit("iNhor")->isEnabled());
    EXPECT_FALSE(f1()->edit("iOFFPMT")->isEnabled());
}

TEST_F(PmTableWindow, AddAndRemoveShowTheOverlap) {
    open();
    const int before = table()->height();
    table()->bAddPMT()->click();
    ASSERT_EQ(table()->sgPMTs()->rowCount(), 5);
    EXPECT_EQ(cell(4, 0), "5");
    // A new PM starts at the origin. The other centres are 19.5 x sqrt(2) = 27.6 mm away, less
    // than a PM diameter, so it overlaps them, while neighbours 39 mm apart do not.
    EXPECT_EQ(cell(4, 1), "0");
    EXPECT_GT(table()->height(), before);
    EXPECT_EQ(table()->labConflict()->text(), "OVERLAP!");
    EXPECT_EQ(table()->labConflict()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(table()->sgPMTs()->item(4, 2)->background().color(), QColor(Qt::red));

    // With no row selected the button must only give the message. The later count of 4 confirms
    // it: one removal from 5 rows, not two.
    table()->sgPMTs()->clearSelection();
    table()->bRemoveThisPMT()->click();
    EXPECT_EQ(host.lastMessage(), "Select a row first!");
    select(4);
    table()->bRemoveThisPMT()->click();
    EXPECT_EQ(table()->sgPMTs()->rowCount(), 4);
    EXPECT_EQ(table()->labConflict()->text(), "no overlap");
    EXPECT_EQ(table()->labConflict()->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(st().pm.Count, 4);
}

TEST_F(PmTableWindow, MenusMirrorAndRowsMove) {
    open();
    table()->action("InvertY")->trigger();
    EXPECT_EQ(cell(0, 2), "19500");
    EXPECT_EQ(st().settings.det.coPMTarrangement, kArrangementFromTable);
    table()->action("InvertY")->trigger();
    EXPECT_EQ(cell(0, 2), "-19500");
    // PM 1 has equal X and Y here, so a swap would not show. Writing -1 straight into the state
    // makes them differ; the grid picks it up when the swap rebuilds it.
    st().pm.X[1] = -1;
    table()->action("miSwapXY")->trigger();
    EXPECT_EQ(cell(0, 1), "-19500");
    EXPECT_EQ(cell(0, 2), "-1");
    // moveRow takes PM numbers from 1, not grid rows: PM 1 becomes PM 4, shown in row 3. The
    // number column is by position, so it still reads "4".
    table()->moveRow(1, 4);
    EXPECT_EQ(cell(3, 1), "-19500");
    EXPECT_EQ(cell(3, 2), "-1");
    EXPECT_EQ(cell(3, 0), "4");
    EXPECT_EQ(st().pm.Y[4], -1);
}

TEST_F(PmTableWindow, PositionsFilesFromBothWindows) {
    dir.write("p.dat", "0 0\r\n50000 0\r\n0 50000\r\n");
    host.dialogAnswers.push_back((dir.path() / "p.dat").string());
    f1()->button("bLoadPMTpositions")->click();
    EXPECT_EQ(st().pm.Count, 3);
    EXPECT_EQ(f1()->combo("coPMTarrangement")->currentIndex(), kArrangementFromTable);
    open();
    EXPECT_EQ(table()->sgPMTs()->rowCount(), 3);
    host.dialogAnswers.push_back((dir.path() / "q.dat").string());
    table()->action("SavePMT")->trigger();
    EXPECT_EQ(dir.read("q.dat"), pmPositionsText(st().pm));
    dir.write("bad.dat", "1 2\nx\n");
    host.dialogAnswers.push_back((dir.path() / "bad.dat").string());
    table()->action("LoadPMTs")->trigger();
    EXPECT_EQ(host.lastMessage(),
              "Wrong format! Should be: every PMT record is a line, first X then Y, in microns)");
    EXPECT_EQ(table()->sgPMTs()->rowCount(), 3);
    // The record before the bad line has already been taken, so PM 1 shows X = 1 from "1 2", while
    // the count stays at 3.
    EXPECT_EQ(cell(0, 1), "1");
}

// The blue outline of the selected PM, 3 pixels wide, while the table is open.
TEST_F(PmTableWindow, SelectedPmIsOutlinedOnTheDetectorView) {
    // Paints the view into an image of its own and counts pure blue pixels, with the alpha byte
    // masked off. This works only while nothing else in the view is pure blue, which the zero
    // count before the selection checks.
    auto bluePixels = [this] {
        QImage img(600, 500, QImage::Format_RGB32);
        paintDetectorView(img, st());
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == 0x0000FF;
        return n;
    };
    open();
    // 0 means no PM is selected, which is free because PM numbers start at 1; row 2 therefore
    // gives 3.
    EXPECT_EQ(st().detView.selectedPm, 0);
    EXPECT_EQ(bluePixels(), 0);
    select(2);
    EXPECT_EQ(st().detView.selectedPm, 3);
    const int outline = bluePixels();
    EXPECT_GT(outline, 0);
    // The square photocathode of the same size has a longer outline.
    st().settings.det.cbPMTshape = 1;
    EXPECT_GT(bluePixels(), outline);
    table()->close();
    EXPECT_EQ(st().detView.selectedPm, 0);
    EXPECT_EQ(bluePixels(), 0);
}

TEST_F(PmTableWindow, GeneratedArrayHidesTheTable) {
    open();
    // The signal is emitted by hand because setting the index from code does not raise activated,
    // which Qt keeps for a choice by the user.
    Q_EMIT f1()->combo("coPMTarrangement")->activated(kArrangement9);
    EXPECT_TRUE(table()->isVisible());
    EXPECT_EQ(table()->sgPMTs()->rowCount(), 9);  // the table shows the new layout
    Q_EMIT f1()->combo("coPMTarrangement")->activated(kArrangementNbyM);
    EXPECT_FALSE(table()->isVisible());
}

TEST_F(PmTableWindow, OverlappingSizeOpensTheTable) {
    dir.write("p.dat", "0 0\r\n40000 0\r\n");
    host.dialogAnswers.push_back((dir.path() / "p.dat").string());
    f1()->button("bLoadPMTpositions")->click();
    // Centres 40 mm apart leave a 2 mm gap at size 38000 and overlap by 1 mm at 41000, so only the
    // second commit opens the table.
    NumericEdit* e = f1()->edit("iPMTd");
    e->setText("38000");
    Q_EMIT e->commitRequested(e);
    EXPECT_FALSE(table()->isVisible());
    e->setText("41000");
    Q_EMIT e->commitRequested(e);
    EXPECT_TRUE(table()->isVisible());
    EXPECT_EQ(table()->labConflict()->text(), "OVERLAP!");
}

}  // namespace
}  // namespace zarp
