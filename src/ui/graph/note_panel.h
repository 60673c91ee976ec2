#pragma once
// The note of a cloned graph: a small panel with a comment field, dragged with the left mouse button
// and hidden by a double click.

#include <QFrame>
#include <QLineEdit>
#include <functional>

namespace zarp {

class NotePanel : public QFrame {
    Q_OBJECT
public:
    explicit NotePanel(QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    bool dragging() const { return dragging_; }

    std::function<void(bool dragging)> onDragChanged;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLineEdit* edit_;
    bool dragging_ = false;
    QPoint grab_;
};

}  // namespace zarp
