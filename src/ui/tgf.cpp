#include "ui/tgf.h"

#include <QVBoxLayout>

namespace zarp {

TGF::TGF(RunState& s, QWidget* parent)
    : SatelliteWindow(s, "TGF", "GF", parent), picture_(kPictureWidth, kPictureHeight, QImage::Format_RGB32) {
    picture_.fill(Qt::white);
    auto* lay = new QVBoxLayout(this);
    view_ = new QLabel(this);
    view_->setObjectName("Image1");
    view_->setPixmap(QPixmap::fromImage(picture_));
    lay->addWidget(view_);
}

}  // namespace zarp
