/*
 * Shows a picture at its own pixel size, so mouse positions reach the callbacks unconverted. The
 * image and the ruler are borrowed: their owner keeps them alive and asks for a repaint after
 * changing them. A callback left empty is skipped.
 */
#include "ui/graph/graph_canvas.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/graph/graph_renderer.h"

namespace zarp {

GraphCanvas::GraphCanvas(const QImage& picture, const GraphRuler& ruler, QWidget* parent)
    : QWidget(parent), picture_(picture), ruler_(ruler) {
    setObjectName("Image1");
    setFixedSize(picture.size());
    // Without tracking, moves would arrive only while a button is held.
    setMouseTracking(true);
    // The image covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GraphCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, picture_);
    if (ruler_.dragging || ruler_.shown) drawGraphRuler(p, ruler_);
}

void GraphCanvas::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        if (onPopup) onPopup(e->globalPosition().toPoint());
        return;
    }
    if (onPress) onPress(e->button(), pos);
}

void GraphCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (onMove) onMove(e->position().toPoint());
}

void GraphCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) return;
    if (onRelease) onRelease(e->button(), e->position().toPoint());
}

// A second click of a double click starts the ruler again, as a single press would.
void GraphCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    mousePressEvent(e);
}

}  // namespace zarp
