/*
 * Shows the PM table as a grid and turns each edit, row drag, button and menu entry into a session
 * command on the shared state. The command's outcome goes to done(), which reports it, notifies
 * the bus and fills the grid again from the state. An edited cell first passes through
 * cellEdited() and applyGrid(), which gathers all rows for one command. filling_ marks the
 * program's own writes, so that the grid's signals are not taken for user input. Grid rows count
 * from 0 and PMs from 1, so row r shows PM r + 1; a selected PM of 0 means none.
 */
#include "ui/tpmt_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "core/numeric.h"
#include "session/pm_table_commands.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

namespace {

// Used for the rows, the header and the sum in fitHeight(), which comes out right only while all
// three agree.
constexpr int kRowHeight = 21;
constexpr int kMaxClientHeight = 800;
const QColor kRowGrey(240, 240, 240);

// The cells take only what a centre in micrometres is typed with.
class CentreCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The validator limits the characters, not their order: "1-2" can be typed, and parsePmCell()
    // decides on it in cellEdited(). The validator belongs to the editor and goes with it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o,
                          const QModelIndex& i) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, o, i);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9+\\-.]*"), e));
        return w;
    }
};

}  // namespace

TPMTform::TPMTform(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TPMTform", "PMTform", parent) {
    auto* v = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    menu->setObjectName("MainMenu1");
    v->setMenuBar(menu);
    auto addAction = [this](QMenu* m, const QString& caption, const QString& name, void (TPMTform::*slot)()) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        actions_ << a;
        connect(a, &QAction::triggered, this, slot);
    };
    QMenu* file = menu->addMenu("File");
    file->setObjectName("File1");
    addAction(file, "Load PM positions", "LoadPMTs", &TPMTform::LoadPMTsClick);
    addAction(file, "Save PMT positions", "SavePMT", &TPMTform::SavePMTClick);
    QMenu* tr = menu->addMenu("Array_transformations");
    tr->setObjectName("Array_transformations");
    addAction(tr, "Invert Y scale", "InvertY", &TPMTform::InvertYClick);
    addAction(tr, "Swap X and Y axis", "miSwapXY", &TPMTform::miSwapXYClick);

    auto* buttons = new QHBoxLayout;
    // Kept because fitHeight() needs the height of this row.
    buttons_ = buttons;
    bAddPMT_ = new QPushButton("Add one PMT", this);
    bAddPMT_->setObjectName("bAddPMT");
    bRemoveThisPMT_ = new QPushButton("Remove selected PMT", this);
    bRemoveThisPMT_->setObjectName("bRemoveThisPMT");
    labConflict_ = new QLabel("no overlap", this);
    labConflict_->setObjectName("labConflict");
    buttons->addWidget(bAddPMT_);
    buttons->addWidget(bRemoveThisPMT_);
    buttons->addWidget(labConflict_);
    buttons->addStretch();
    v->addLayout(buttons);
    connect(bAddPMT_, &QPushButton::clicked, this, &TPMTform::bAddPMTClick);
    connect(bRemoveThisPMT_, &QPushButton::clicked, this, &TPMTform::bRemoveThisPMTClick);

    sgPMTs_ = new QTableWidget(0, 3, this);
    sgPMTs_->setObjectName("sgPMTs");
    sgPMTs_->setHorizontalHeaderLabels({"PMT#", "X center, um", "Y center, um"});
    // The grid does not take ownership of a delegate, so it is made the delegate's parent.
    sgPMTs_->setItemDelegate(new CentreCellDelegate(sgPMTs_));
    sgPMTs_->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgPMTs_->setSelectionMode(QAbstractItemView::SingleSelection);
    sgPMTs_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    sgPMTs_->horizontalHeader()->setFixedHeight(kRowHeight);
    sgPMTs_->horizontalHeader()->setStretchLastSection(true);
    // Rows are dragged by their header to a new place.
    sgPMTs_->verticalHeader()->setSectionsMovable(true);
    connect(sgPMTs_->verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        if (filling_) return;
        // The grid's own order is put back; the table's new order is shown by the refill.
        filling_ = true;
        // Moving the section back sends sectionMoved again, which the flag stops. Dragging the
        // third row to the top gives from = 2 and to = 0: moveSection(0, 2) restores the order and
        // moveRow(3, 1) changes the table. As the order is restored after each drag, a visual
        // position equals the grid row.
        sgPMTs_->verticalHeader()->moveSection(to, from);
        filling_ = false;
        moveRow(from + 1, to + 1);
    });
    // itemChanged is sent for texts and backgrounds set by the program too, so code that writes to
    // items sets filling_ around it.
    connect(sgPMTs_, &QTableWidget::itemChanged, this, &TPMTform::cellEdited);
    connect(sgPMTs_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!filling_) showSelectedPm();
    });
    v->addWidget(sgPMTs_, 1);
    resize(330, 300);
}

// Finds a menu action by its object name, not its caption; an unknown name gives null.
QAction* TPMTform::action(const QString& name) const {
    for (QAction* a : actions_)
        if (a->objectName() == name) return a;
    return nullptr;
}

void TPMTform::bringUp(WindowPanel) {
    refresh();
    show();
    raise();
    activateWindow();
    // Outlines again the PM whose row is still selected, since closing the window cleared it on
    // the view but not in the grid.
    showSelectedPm();
}

void TPMTform::refresh() {
    fillGrid();
    const bool running = state_.flags.RunInProgress;
    bAddPMT_->setEnabled(!running);
    bRemoveThisPMT_->setEnabled(!running);
}

void TPMTform::fillGrid() {
    // The flag is a plain bool, not a counter, and showOverlaps() clears it at its end. That is
    // why showOverlaps() is called only after all the writes here are done.
    filling_ = true;
    const PmArray& pm = state_.pm;
    sgPMTs_->setRowCount(pm.Count);
    // The items are kept and their texts set: a refill may run from within an edit of one of them.
    auto put = [this](int row, int column, const QString& text, bool editable) {
        QTableWidgetItem* it = sgPMTs_->item(row, column);
        if (!it) {
            it = new QTableWidgetItem;
            if (!editable) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
            sgPMTs_->setItem(row, column, it);
        }
        // An unchanged text is not set again, which spares an itemChanged signal.
        if (it->text() != text) it->setText(text);
    };
    for (int i = 1; i <= pm.Count; ++i) {
        put(i - 1, 0, QString::number(i), false);
        put(i - 1, 1, q(pmCellText(pm.X[i])), true);
        put(i - 1, 2, q(pmCellText(pm.Y[i])), true);
        // The row header stays blank, as column 0 already carries the number; it serves as the
        // handle for dragging.
        if (!sgPMTs_->verticalHeaderItem(i - 1))
            sgPMTs_->setVerticalHeaderItem(i - 1, new QTableWidgetItem(""));
    }
    filling_ = false;
    showOverlaps();
    fitHeight();
}

// Expects one row per PM, with the flags counted from 1, so it runs after fillGrid() has set the
// row count. A background change also sends itemChanged, hence the guard.
void TPMTform::showOverlaps() {
    const PmOverlaps o = currentOverlaps(state_);
    labConflict_->setText(overlapCaption(o));
    QPalette p = labConflict_->palette();
    p.setColor(QPalette::WindowText, o.any ? Qt::red : Qt::black);
    labConflict_->setPalette(p);
    filling_ = true;
    for (int r = 0; r < sgPMTs_->rowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            if (QTableWidgetItem* it = sgPMTs_->item(r, c))
                it->setBackground(o.flag[r + 1] ? QColor(Qt::red) : kRowGrey);
    filling_ = false;
}

// The grid shows every row, its header row on top, up to a client height of 800 pixels.
void TPMTform::fitHeight() {
    // chrome is the height of everything but the grid's rows. With 10 PMs, 21 * 11 = 231 pixels
    // are added to it for the rows and the header. Past the limit the height stays at 800 and the
    // grid scrolls.
    const QMargins m = layout()->contentsMargins();
    const int chrome = layout()->menuBar()->sizeHint().height() + buttons_->sizeHint().height() +
                       layout()->spacing() + m.top() + m.bottom() + 2 * sgPMTs_->frameWidth();
    resize(width(), std::min(kMaxClientHeight, chrome + kRowHeight * (state_.pm.Count + 1)));
}

void TPMTform::cellEdited(QTableWidgetItem* item) {
    if (filling_ || item->column() == 0) return;
    const int pm = item->row() + 1;
    const std::optional<int32_t> v = parsePmCell(item->text().toStdString());
    if (!v) {
        state_.host->message("Error in PMT center position input! Resetting value");
        refuseClose_ = true;
        filling_ = true;
        // The state has not been touched yet, so it still holds the value from before the edit.
        const double was = item->column() == 1 ? state_.pm.X[pm] : state_.pm.Y[pm];
        item->setText(q(pmCellText(was)));
        filling_ = false;
        return;
    }
    filling_ = true;
    // The cell shows the integer that was parsed, not the text as typed; the flag keeps this write
    // from calling cellEdited() again.
    item->setText(QString::number(*v));
    filling_ = false;
    applyGrid();
}

// Sends the whole table, not just the edited cell. A cell that is absent or does not parse falls
// back to the centre in the state.
void TPMTform::applyGrid() {
    std::vector<PmCentre> rows;
    for (int r = 0; r < sgPMTs_->rowCount(); ++r) {
        auto cell = [&](int c) -> double {
            const QTableWidgetItem* it = sgPMTs_->item(r, c);
            const auto v = it ? parsePmCell(it->text().toStdString()) : std::nullopt;
            return v ? *v : (c == 1 ? state_.pm.X[r + 1] : state_.pm.Y[r + 1]);
        };
        // A centre loaded with fractions keeps them until its cell is edited.
        const double x = cell(1), y = cell(2);
        // If X is stored as 1250.4, a cell reading 1250 equals its rounded value, so 1250.4 is
        // sent back unchanged, while 1251 replaces it. Typing 1250 again therefore keeps the
        // fraction too.
        rows.push_back({x == roundToInt(state_.pm.X[r + 1]) ? state_.pm.X[r + 1] : x,
                        y == roundToInt(state_.pm.Y[r + 1]) ? state_.pm.Y[r + 1] : y});
    }
    done(ApplyPmGrid(state_, rows));
}

// The common end of every table command. The grid is refilled even if the command failed, and the
// selection is read again because the selected row may now hold another PM.
void TPMTform::done(const PmTableOutcome& o) {
    if (!o.message.empty()) state_.host->message(o.message);
    if (o.changes.any()) bus_.notify(o.changes);
    fillGrid();
    showSelectedPm();
}

void TPMTform::bAddPMTClick() {
    done(AddPmCommand(state_));
}

void TPMTform::bRemoveThisPMTClick() {
    const QList<QTableWidgetSelectionRange> sel = sgPMTs_->selectedRanges();
    // Row 0 tells the command that nothing is selected.
    const int row = sel.isEmpty() ? 0 : sel.first().topRow() + 1;
    done(RemovePmCommand(state_, row));
}

void TPMTform::LoadPMTsClick() {
    done(LoadPmPositionsDialog(state_));
}

void TPMTform::SavePMTClick() {
    done(SavePmPositionsDialog(state_));
}

void TPMTform::InvertYClick() {
    done(InvertYCommand(state_));
}

void TPMTform::miSwapXYClick() {
    done(SwapXYCommand(state_));
}

void TPMTform::moveRow(int from, int to) {
    done(MovePmCommand(state_, from, to));
}

void TPMTform::showSelectedPm() {
    const QList<QTableWidgetSelectionRange> sel = sgPMTs_->selectedRanges();
    const int pm = sel.isEmpty() ? 0 : sel.first().topRow() + 1;
    // Only "none" after "none" is skipped. The same PM is announced again, because its centre may
    // have changed while its number did not.
    if (state_.detView.selectedPm == pm && pm == 0) return;
    state_.detView.selectedPm = pm;
    bus_.notify(Change::DetectorView);
}

void TPMTform::closeEvent(QCloseEvent* e) {
    // One close request is refused after a rejected cell; the flag is then cleared, so the next
    // request succeeds.
    if (refuseClose_) {
        refuseClose_ = false;
        e->ignore();
        return;
    }
    state_.detView.selectedPm = 0;
    bus_.notify(Change::DetectorView);
    e->accept();
}

void TPMTform::changeEvent(QEvent* e) {
    // ActivationChange also comes when the window loses activation, hence the second test.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) showSelectedPm();
    SatelliteWindow::changeEvent(e);
}

}  // namespace zarp
