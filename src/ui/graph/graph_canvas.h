#pragma once
// The picture of a graph window: shows the rendered image and the ruler, and reports the mouse in
// picture pixels.

#include <QImage>
#include <QWidget>
#include <functional>

#include "view/graph_model.h"

namespace zarp {

class GraphCanvas : public QWidget {
    Q_OBJECT
public:
    GraphCanvas(const QImage& picture, const GraphRuler& ruler, QWidget* parent = nullptr);

    std::function<void(Qt::MouseButton, QPoint)> onPress;
    std::function<void(QPoint)> onMove;
    std::function<void(Qt::MouseButton, QPoint)> onRelease;
    std::function<void(QPoint global)> onPopup;  // right button

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    const QImage& picture_;
    const GraphRuler& ruler_;
};

}  // namespace zarp
