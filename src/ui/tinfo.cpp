/*
 * Builds a window of one picture label above two text labels, and fills all three from the
 * footprint in the run state or clears them when it yields no texts.
 */
#include "ui/tinfo.h"

#include <QImage>
#include <QPixmap>
#include <QVBoxLayout>

#include "session/track_fields.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

TInfo::TInfo(RunState& s, WindowBus& bus, QWidget* parent) : SatelliteWindow(s, bus, "TInfo", "Sim", parent) {
    auto* lay = new QVBoxLayout(this);
    picture_ = new QLabel(this);
    picture_->setObjectName("imFootprint");
    lay->addWidget(picture_);
    proton_ = new QLabel(this);
    proton_->setObjectName("lProtonLength");
    lay->addWidget(proton_);
    triton_ = new QLabel(this);
    triton_->setObjectName("lTritonLength");
    lay->addWidget(triton_);
    resize(400, 300);
    refresh();
}

void TInfo::refresh() {
    const Footprint& f = state_.physics.footprint;
    const std::vector<std::string> texts = footprintTexts(f);
    if (texts.empty()) {
        picture_->clear();
        proton_->clear();
        triton_->clear();
        return;
    }
    // The grey levels row by row, as the engine accumulated them.
    QImage img(f.width, f.height, QImage::Format_Grayscale8);
    // Rows are copied one by one because QImage pads each scan line to a multiple of four bytes,
    // while the grey levels are packed: a width of 401 gives lines of 404 bytes.
    for (int y = 0; y < f.height; ++y)
        std::copy_n(f.grey.data() + static_cast<size_t>(y) * f.width, f.width, img.scanLine(y));
    picture_->setPixmap(QPixmap::fromImage(img));
    proton_->setText(q(texts[0]));
    triton_->setText(q(texts[1]));
    adjustSize();
}

}  // namespace zarp
