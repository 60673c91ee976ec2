/*
 * Turns key presses and focus changes into filtered input, a highlight and commit requests. The
 * field never judges or stores a value itself: the owner handles commitRequested and writes the
 * accepted text back. The highlight lives only in the palette's base colour, which highlighted()
 * reads.
 */
#include "ui/widgets/numeric_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

#include "core/field_rules.h"

namespace zarp {

NumericEdit::NumericEdit(const QString& controlName, bool real, QWidget* parent)
    : QLineEdit(parent), real_(real) {
    setObjectName(controlName);
    // textEdited fires for user edits but not for setText(), so a refresh does not count as
    // typing.
    connect(this, &QLineEdit::textEdited, this, [this] { Q_EMIT typingStarted(this); });
}

void NumericEdit::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down) {
        Q_EMIT commitRequested(this);
        return;
    }
    const QString t = e->text();
    // Control characters such as Backspace and Ctrl or Alt shortcuts bypass the filter. The test
    // below 128 comes before the narrowing to char, so "é" (233) is rejected without being cast.
    if (t.size() == 1 && t[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const QChar c = t[0];
        const bool ok = c.unicode() < 128 && acceptsFieldKey(isReal(), static_cast<char>(c.unicode()));
        if (!ok) return;  // discarded, as the numeric fields do
    }
    QLineEdit::keyPressEvent(e);
}

void NumericEdit::focusInEvent(QFocusEvent* e) {
    setHighlighted(!isReadOnly());
    QLineEdit::focusInEvent(e);
}

void NumericEdit::focusOutEvent(QFocusEvent* e) {
    setHighlighted(false);
    QLineEdit::focusOutEvent(e);
    if (!isReadOnly()) Q_EMIT commitRequested(this);
}

void NumericEdit::flash(int times) {
    if (times <= 0) return;
    setHighlighted(true);
    // With `this` as context, a pending timer dies with the field.
    QTimer::singleShot(150, this, [this, times] {
        setHighlighted(hasFocus() && !isReadOnly());
        QTimer::singleShot(100, this, [this, times] { flash(times - 1); });
    });
}

bool NumericEdit::highlighted() const {
    return palette().color(QPalette::Base) == focusColor();
}

void NumericEdit::setHighlighted(bool on) {
    QPalette p = palette();
    p.setColor(QPalette::Base, on ? focusColor() : QPalette().color(QPalette::Base));
    setPalette(p);
}

void silenceNumericEdits(QWidget* window) {
    for (NumericEdit* e : window->findChildren<NumericEdit*>()) e->blockSignals(true);
}

}  // namespace zarp
