#include "ui/tlsform.h"

#include <QPainter>
#include <QResizeEvent>

namespace zarp {

TLSform::TLSform(RunState& s, QWidget* parent)
    : SatelliteWindow(s, "TLSform", "LSform", parent), picture_(600, 500, QImage::Format_RGB32) {
    // The view stays open until the program ends: no close box.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    setMinimumSize(200, 150);
    resize(600 + kStripWidth, 500);
    redraw();
}

void TLSform::redraw() {
    picture_.fill(Qt::white);
    update();
}

void TLSform::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(kStripWidth, 0, picture_);
}

void TLSform::resizeEvent(QResizeEvent* e) {
    if (state_.flags.RunInProgress) return;
    int w = std::max(1, e->size().width() - kStripWidth), h = std::max(1, e->size().height());
    if (w != picture_.width() || h != picture_.height()) {
        picture_ = QImage(w, h, QImage::Format_RGB32);
        redraw();
    }
}

}  // namespace zarp
