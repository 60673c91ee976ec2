/*
 * Shows the nodes of two filter polygons in two grids and passes each edited cell to the session
 * code. Row 0 holds the headings, row i node i, and the last row is empty. fillGrid() also stores
 * the texts it shows, and cellEdited() hands the stored text to the commit along with the new one.
 * A bool selects the polygon throughout: true for CoG, false for ML. filling_ keeps the program's
 * own writes from being taken as edits.
 */
#include "ui/ttable_f.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTimer>

#include "session/filter_commands.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

namespace {

// A cell takes the keys of an integer: digits, signs and the point (the commit refuses a fraction
// with its message).
class NodeCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Does not call the base class, so each cell gets a line edit whatever data it holds.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* e = new QLineEdit(parent);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9+\\-.]*"), e));
        return e;
    }
};

}  // namespace

TTableF::TTableF(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TTableF", "TableF", parent) {
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel("CoG polygon filter", this), 0, 0);
    g->addWidget(new QLabel("ML/LS polygon filter", this), 0, 1);
    sgCoG_ = makeGrid("sgCoG");
    sgML_ = makeGrid("sgML");
    g->addWidget(sgCoG_, 1, 0);
    g->addWidget(sgML_, 1, 1);
    bCoGadd_ = new QPushButton("Add node", this);
    bCoGadd_->setObjectName("bCoGadd");
    Button1_ = new QPushButton("Add node", this);
    Button1_->setObjectName("Button1");
    g->addWidget(bCoGadd_, 2, 0);
    g->addWidget(Button1_, 2, 1);
    connect(bCoGadd_, &QPushButton::clicked, this, &TTableF::bCoGaddClick);
    connect(Button1_, &QPushButton::clicked, this, &TTableF::Button1Click);
    connect(sgCoG_, &QTableWidget::cellChanged, this, [this](int r, int c) { cellEdited(true, r, c); });
    connect(sgML_, &QTableWidget::cellChanged, this, [this](int r, int c) { cellEdited(false, r, c); });
    // Leaving a grid (for anything outside it, not for its own cell editor) shows the node lists
    // again, as they are after the commits.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        for (QTableWidget* grid : {sgCoG_, sgML_}) {
            // Child widgets count as inside, the cell editor among them. If the focus leaves the
            // application, now is null and the grid counts as left.
            const bool wasIn = old && (old == grid || grid->isAncestorOf(old));
            const bool isIn = now && (now == grid || grid->isAncestorOf(now));
            // The rebuild replaces the items, so it waits until control is back in the event loop
            // instead of running in the middle of the focus change. With this as context, the call
            // is dropped if the window is destroyed first.
            if (wasIn && !isIn) QTimer::singleShot(0, this, [this] { refresh(); });
        }
    });
    refresh();
    resize(420, 360);
}

QTableWidget* TTableF::makeGrid(const char* name) {
    auto* t = new QTableWidget(this);
    t->setObjectName(name);
    t->setColumnCount(3);
    // The header is the grid's first row, as in the node numbering of the table.
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setItemDelegate(new NodeCellDelegate(t));
    t->setEditTriggers(QAbstractItemView::AllEditTriggers);
    return t;
}

void TTableF::fillGrid(QTableWidget* g, bool firstFilter) {
    const FilterPolygon& p = state_.settings.filters.filter(firstFilter).Nodes;
    QVector<QStringList>& shown = firstFilter ? shownCoG_ : shownML_;
    shown.clear();
    // Four nodes make six rows: the headings in row 0, the nodes in rows 1 to 4 and the empty row
    // 5.
    g->setRowCount(p.Count + 2);
    shown.append({"Node#", "X, um", "Y, um"});
    for (int32_t i = 0; i < p.Count; ++i) {
        const PolygonNode& n = p.Nodes[static_cast<size_t>(i)];
        shown.append({QString::number(i + 1), QString::number(n.X), QString::number(n.Y)});
    }
    shown.append({"", "", ""});
    for (int r = 0; r < shown.size(); ++r)
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(shown[r][c]);
            if (r == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // setItem() deletes the item that was there, so no item pointer may be kept across a
            // refill.
            g->setItem(r, c, item);
        }
}

void TTableF::refresh() {
    // A cell being typed in keeps its text until it is left.
    const QWidget* f = QApplication::focusWidget();
    // A grid that has the focus itself is not being typed in; only a focused child of it is. An
    // open editor in either grid holds back the rebuild of both.
    const auto editing = [f](const QTableWidget* g) { return f && f != g && g->isAncestorOf(f); };
    if (editing(sgCoG_) || editing(sgML_)) return;
    filling_ = true;
    fillGrid(sgCoG_, true);
    fillGrid(sgML_, false);
    filling_ = false;
}

void TTableF::bringUp(WindowPanel) {
    refresh();
    show();
    raise();
}

void TTableF::cellEdited(bool firstFilter, int row, int column) {
    // Skips the program's own writes and the heading row.
    if (filling_ || row < 1) return;
    QTableWidget* g = firstFilter ? sgCoG_ : sgML_;
    QVector<QStringList>& shown = firstFilter ? shownCoG_ : shownML_;
    if (row >= shown.size()) return;
    QTableWidgetItem* item = g->item(row, column);
    FilterCommandResult r;
    const std::string text = FilterNodeCellCommit(
        state_, firstFilter, row, column, item->text().toStdString(), shown[row][column].toStdString(), r);
    // setText() sends cellChanged again, and the guard stops that second call.
    filling_ = true;
    item->setText(q(text));
    filling_ = false;
    // The accepted text becomes the one that a later refused entry falls back to.
    shown[row][column] = q(text);
    // Comes last because a refresh set off by it may delete the item used above.
    bus_.notify(r.changes);
}

void TTableF::addNode(bool firstFilter) {
    const FilterCommandResult r = FilterAddNodeClick(state_, firstFilter);
    // Has no effect while a cell editor has the focus, as refresh() then returns at once.
    refresh();
    bus_.notify(r.changes);
}

void TTableF::bCoGaddClick() {
    addNode(true);
}

void TTableF::Button1Click() {
    addNode(false);
}

}  // namespace zarp
