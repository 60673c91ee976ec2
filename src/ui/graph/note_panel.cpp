/*
 * Keeps a small note panel movable inside its parent. Press, move and release form one drag:
 * dragging_ and grab_ carry it from handler to handler, and onDragChanged, when set, hears of its
 * start and end. A double click ends the drag and hides the panel.
 */
#include "ui/graph/note_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

namespace zarp {

NotePanel::NotePanel(QWidget* parent) : QFrame(parent) {
    setObjectName("pNote");
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(6, 4, 6, 4);  // the rim is where the panel is grabbed
    edit_ = new QLineEdit("comments", this);
    edit_->setObjectName("Edit1");
    edit_->installEventFilter(this);
    lay->addWidget(edit_);
    resize(220, 32);
}

void NotePanel::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    grab_ = e->position().toPoint();
    if (onDragChanged) onDragChanged(true);
}

void NotePanel::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    // The event position is relative to the panel: grabbed at (5, 4) with the cursor now at (15,
    // 4), the panel moves 10 pixels right.
    QPoint to = mapToParent(e->position().toPoint() - grab_);
    if (parentWidget()) {
        // The inner max keeps the upper bound from going negative, which std::clamp does not
        // allow: a 220 wide panel in a 200 wide parent stays at x = 0.
        to.setX(std::clamp(to.x(), 0, std::max(0, parentWidget()->width() - width())));
        to.setY(std::clamp(to.y(), 0, std::max(0, parentWidget()->height() - height())));
    }
    move(to);
}

void NotePanel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    if (onDragChanged) onDragChanged(false);
}

void NotePanel::mouseDoubleClickEvent(QMouseEvent*) {
    // With dragging_ cleared, the release that follows a double click is ignored.
    dragging_ = false;
    if (onDragChanged) onDragChanged(false);
    hide();
}

// Enter, cursor-up and cursor-down leave the comment field.
bool NotePanel::eventFilter(QObject* watched, QEvent* e) {
    if (watched == edit_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down) {
            edit_->clearFocus();
            return true;
        }
    }
    return QFrame::eventFilter(watched, e);
}

}  // namespace zarp
