// The node tables of the filter polygons on the offscreen platform.

#include "ui/ttable_f.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "support/recording_bus.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Checks the two node grids of the filter polygons against the run state they edit. Row 0 of a
// grid holds the headings, the nodes follow and an empty row ends it, so row r edits Nodes[r - 1].
// The first filter gets three nodes before the window is built, so its grid is filled from the
// start; the second has none. Accepted edits go into the settings and are announced on the bus,
// while refused ones put the old value back.
class TableFTest : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    std::unique_ptr<TTableF> table;

    void SetUp() override {
        FilterPolygon& p = s.settings.filters.first.Nodes;
        p.Count = 3;
        p.Nodes[0] = {0, 0};
        p.Nodes[1] = {10000, 0};
        p.Nodes[2] = {10000, 10000};
        table = std::make_unique<TTableF>(s, bus);
    }
    QString cell(QTableWidget* g, int r, int c) const { return g->item(r, c)->text(); }
    // The user typed `text` into a cell and moved on.
    void edit(QTableWidget* g, int r, int c, const QString& text) { g->item(r, c)->setText(text); }
};

TEST_F(TableFTest, GridsShowHeaderNodesAndAnEmptyRow) {
    EXPECT_EQ(table->windowTitle(), "TableF");
    EXPECT_EQ(table->objectName(), "TTableF");
    QStringList headings;
    for (QLabel* l : table->findChildren<QLabel*>()) headings << l->text();
    EXPECT_TRUE(headings.contains("CoG polygon filter"));
    EXPECT_TRUE(headings.contains("ML/LS polygon filter"));
    QTableWidget* g = table->sgCoG();
    ASSERT_EQ(g, table->findChild<QTableWidget*>("sgCoG"));
    // Five rows: the headings, three nodes and the empty row.
    ASSERT_EQ(g->rowCount(), 5);
    EXPECT_EQ(cell(g, 0, 0), "Node#");
    EXPECT_EQ(cell(g, 0, 1), "X, um");
    EXPECT_EQ(cell(g, 0, 2), "Y, um");
    EXPECT_EQ(cell(g, 2, 0), "2");
    EXPECT_EQ(cell(g, 2, 1), "10000");
    EXPECT_EQ(cell(g, 3, 2), "10000");
    EXPECT_EQ(cell(g, 4, 1), "");
    // The headings are ordinary items in row 0, not a header view, so they must be made read-only
    // themselves.
    EXPECT_FALSE(g->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(table->sgML()->rowCount(), 2);  // no nodes: header and the empty row
    EXPECT_EQ(table->bCoGadd()->text(), "Add node");
    EXPECT_EQ(table->Button1()->text(), "Add node");
}

TEST_F(TableFTest, CellEditsAreCheckedAndReadBack) {
    QTableWidget* g = table->sgCoG();
    struct Case {
        int row, column;
        const char* typed;
        const char* shown;
        const char* message;
    } const cases[] = {
        {2, 1, "-2500", "-2500", ""},
        {3, 2, "+400", "+400", ""},
        {1, 2, "1.5", "0", "Error in polygon input! Resetting value"},
        {2, 2, "", "0", "Error in polygon input! Resetting value"},
        {3, 1, "--3", "10000", "Error in polygon input! Resetting value"},
    };
    // The cases share one window and build on each other, so a refused text must bring back the
    // value left by the cases before it. An accepted text stays as typed: "+400" is shown although
    // 400 is stored.
    for (const Case& c : cases) {
        // Cleared so that an accepted edit can be recognised by an empty last message, not one
        // left from an earlier case.
        host.messages.clear();
        edit(g, c.row, c.column, c.typed);
        EXPECT_EQ(cell(g, c.row, c.column), c.shown) << c.typed;
        EXPECT_EQ(host.lastMessage(), c.message) << c.typed;
    }
    const FilterPolygon& p = s.settings.filters.first.Nodes;
    EXPECT_EQ(p.Count, 3);
    EXPECT_EQ(p.Nodes[1], (PolygonNode{-2500, 0}));
    EXPECT_EQ(p.Nodes[2], (PolygonNode{10000, 400}));
    EXPECT_EQ(p.Nodes[0], (PolygonNode{0, 0}));
    EXPECT_GT(bus.count(Change::DetectorView), 0);  // the view repaints the polygon
    // The grids are rebuilt from the nodes: "+400" becomes "400".
    table->refresh();
    EXPECT_EQ(cell(g, 3, 2), "400");
}

TEST_F(TableFTest, TypingGoesThroughTheKeyFilterAndEnterCommits) {
    QTableWidget* g = table->sgCoG();
    table->show();
    g->setCurrentCell(2, 2);
    g->editItem(g->item(2, 2));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // The editor may not have the keyboard focus on this platform, so it is then looked up inside
    // the grid's viewport, where Qt places cell editors.
    if (!editor) editor = g->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The cell already holds "0"; selecting it lets the keys replace that text instead of adding
    // to it. Of "-7x5e" the x and e are dropped, leaving "-75".
    editor->selectAll();
    QTest::keyClicks(editor, "-7x5e");  // letters are not accepted in a cell
    EXPECT_EQ(editor->text(), "-75");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the grid commits the editor's text once it has closed it
    EXPECT_EQ(cell(g, 2, 2), "-75");
    EXPECT_EQ(s.settings.filters.first.Nodes.Nodes[1].Y, -75);
}

TEST_F(TableFTest, LeavingTheGridShowsTheNodeListsAgain) {
    table->show();
    table->activateWindow();
    // Focus changes reach widgets only in the active window, and this test depends on the grid
    // losing the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(table.get()));
    QTableWidget* g = table->sgCoG();
    g->setFocus();
    edit(g, 2, 1, "+12");
    EXPECT_EQ(cell(g, 2, 1), "+12");  // the cell keeps the text as typed while the grid has the focus
    // Taking the focus to the button leaves the grid, which is then refilled from the stored
    // numbers, so "+12" turns into "12".
    table->Button1()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(g, 2, 1), "12");
}

TEST_F(TableFTest, AddNodeAppendsTheOriginToItsPolygon) {
    // The filter is active but round, so a new polygon node changes what the tables and the view
    // show and not which events pass.
    s.settings.filters.second.Activate = true;
    s.settings.filters.second.Round = true;
    s.settings.filters.second.Square = false;
    QTest::mouseClick(table->Button1(), Qt::LeftButton);
    EXPECT_EQ(s.settings.filters.second.Nodes.Count, 1);
    // Headings, the one new node and the empty row make three.
    EXPECT_EQ(table->sgML()->rowCount(), 3);
    EXPECT_EQ(cell(table->sgML(), 1, 0), "1");
    EXPECT_EQ(cell(table->sgML(), 1, 1), "0");
    EXPECT_FALSE(bus.notified.back().has(Change::ProcessedData));  // a round filter: nodes do not matter
    s.settings.filters.first.Activate = true;
    s.settings.filters.first.Polygon = true;
    QTest::mouseClick(table->bCoGadd(), Qt::LeftButton);
    EXPECT_EQ(s.settings.filters.first.Nodes.Count, 4);
    EXPECT_EQ(table->sgCoG()->rowCount(), 6);
    // back() is the notification of the latest click. The first filter is now active and uses its
    // polygon, so a fourth node does affect the processed data.
    EXPECT_TRUE(bus.notified.back().has(Change::ProcessedData));
    EXPECT_TRUE(bus.notified.back().has(Change::DetectorView));
}

}  // namespace
}  // namespace zarp
