#pragma once
// A speed button of the detector view's strip: checkable, one of a group, and with a double click
// that has its own meaning per mode (reset view, source to centre, remove the ruler or box).

#include <QToolButton>

namespace zarp {

class ModeButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

Q_SIGNALS:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override { Q_EMIT doubleClicked(); }
};

}  // namespace zarp
