#pragma once
// The numeric edit of every window: filters keys, highlights itself while focused and asks for a
// commit on Enter, cursor-up, cursor-down and focus loss.

#include <QLineEdit>

namespace zarp {

class NumericEdit : public QLineEdit {
    Q_OBJECT
public:
    // real: also accepts ".", "E" and "e".
    NumericEdit(const QString& controlName, bool real, QWidget* parent = nullptr);
    bool isReal() const { return real_; }

    // Background of the focused, editable field.
    static QColor focusColor() { return QColor(160, 230, 250); }
    // Draws the eye to the field: `times` times highlighted for 150 ms, then normal for 100 ms.
    void flash(int times);
    bool highlighted() const;

Q_SIGNALS:
    void commitRequested(NumericEdit* edit);
    void typingStarted(NumericEdit* edit);  // the text changed by a key and is not committed yet

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void setHighlighted(bool on);
    bool real_;
};

}  // namespace zarp
