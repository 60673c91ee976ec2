/*
 * Disables the input controls of the given windows for a run and remembers which ones it disabled,
 * so that unlock() restores just those. The busy cursor is set and restored in the same pair of
 * calls.
 */
#include "ui/run_lock.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QScrollBar>

namespace zarp {

// Scroll bars only move the view: they stay usable, so that a "Stop" scrolled out of sight can be
// reached during the run.
static bool isControl(QWidget* w) {
    // This test must come first: a QScrollBar is also a QAbstractSlider and would match below.
    if (qobject_cast<QScrollBar*>(w)) return false;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QListWidget*>(w) || qobject_cast<QMenuBar*>(w);
}

void RunLock::lock(const QList<QWidget*>& windows) {
    // A second lock() would otherwise clear the list and leave the controls disabled for good.
    if (locked_) return;
    locked_ = true;
    disabled_.clear();
    for (QWidget* win : windows) {
        if (!win) continue;
        for (QWidget* w : win->findChildren<QWidget*>()) {
            // Controls already disabled are not recorded, so unlock() does not enable them by
            // mistake.
            if (!isControl(w) || !w->isEnabled() || keepEnabled.contains(w->objectName())) continue;
            w->setEnabled(false);
            disabled_.append(w);
        }
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void RunLock::unlock() {
    if (!locked_) return;
    for (auto& w : disabled_)
        if (w) w->setEnabled(true);
    disabled_.clear();
    locked_ = false;
    QApplication::restoreOverrideCursor();
}

}  // namespace zarp
