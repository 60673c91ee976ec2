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

// A window going away hides first, and the hide takes the focus from its field: a commit then would reach
// a window whose own part is already destroyed. Its destructor (and the program's, before it deletes its
// windows) silences the window's fields; what was typed and not committed goes with the window.
void silenceNumericEdits(QWidget* window);

}  // namespace zarp
