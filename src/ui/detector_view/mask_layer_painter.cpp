/*
 * Turns the placed mask into a transparent picture and stretches it over the mask's box on the
 * detector. maskLayerImage works in mask pixels only, and paintMaskLayer supplies the target
 * rectangle and the optional border.
 */
#include "ui/detector_view/mask_layer_painter.h"

namespace zarp {

namespace {
const QRgb kAbsorbing = qRgba(90, 90, 90, 150);
const QRgb kClear = qRgba(0, 0, 0, 0);
const QRgb kTransition = qRgba(200, 0, 0, 220);
}  // namespace

QImage maskLayerImage(const MaskImage& placed, int showType) {
    if (showType <= 0 || placed.empty()) return {};
    QImage img(placed.width, placed.height, QImage::Format_ARGB32);
    for (int32_t row = 0; row < placed.height; ++row) {
        // A Format_ARGB32 row has the layout of QRgb, so it can be written as an array.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(row));
        for (int32_t col = 0; col < placed.width; ++col) {
            const bool white = placed.isWhite(col, row);
            QRgb c = kClear;
            if (showType == 1)
                c = white ? kAbsorbing : kClear;
            else if (showType == 2)
                c = white ? kClear : kAbsorbing;
            else {
                // The last column and row have no further neighbour to compare. In a row white,
                // white, black only the second pixel is marked, which keeps the line one pixel
                // wide.
                const bool right = col + 1 < placed.width && placed.isWhite(col + 1, row) != white;
                const bool below = row + 1 < placed.height && placed.isWhite(col, row + 1) != white;
                c = right || below ? kTransition : kClear;
            }
            line[col] = c;
        }
    }
    return img;
}

void paintMaskLayer(QPainter& p, const ViewTransform& t, const RunState& s) {
    const MaskSettings& m = s.settings.mask;
    if (!m.MaskLoaded || s.mask.placed.empty()) return;
    const MaskBox& b = s.mask.box;
    const PixelPoint a = t.toPicture(b.xmin, b.ymin), z = t.toPicture(b.xmax, b.ymax);
    // A QRect made from two points includes both, hence the minus one: corners at x 10 and 20
    // cover columns 10 to 19.
    const QRect target(QPoint(a.x, a.y), QPoint(z.x - 1, z.y - 1));
    const QImage img = maskLayerImage(s.mask.placed, m.cbMaskShowType);
    // Show type 0 gives a null picture, yet the border below can still be drawn.
    if (!img.isNull()) p.drawImage(target, img);
    if (m.cbShowContour) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(target);
    }
}

}  // namespace zarp
