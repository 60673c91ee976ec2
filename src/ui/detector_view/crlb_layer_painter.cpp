/*
 * Paints one bound layer as a coloured image and, in a separate call, its title and colour bar.
 * Both entry points ask shownLayer for the values and crlbDisplayRange for their limits, and draw
 * nothing if either gives none, so the map and its bar share one range. Values stay sigmas until
 * they are coloured or labelled, when kFwhmPerSigma scales the value and both limits alike.
 */
#include "ui/detector_view/crlb_layer_painter.h"

#include <QImage>
#include <cmath>

#include "ui/detector_view/detector_painter.h"
#include "view/detector_view_colour.h"

namespace zarp {

namespace {

const std::vector<double>* shownLayer(const RunState& s) {
    if (!s.flags.LrfReady || s.crlb.map.empty()) return nullptr;
    switch (s.crlb.shown) {
        case CrlbLayer::SigmaX:
            return &s.crlb.map.sigmaX;
        case CrlbLayer::SigmaY:
            return &s.crlb.map.sigmaY;
        default:
            return nullptr;
    }
}

}  // namespace

void paintCrlbMap(QPainter& p, const ViewTransform& t, const RunState& s) {
    const std::vector<double>* layer = shownLayer(s);
    if (!layer) return;
    const CrlbGrid& g = s.crlb.map.grid;
    double low = 0, high = 0;
    if (!crlbDisplayRange(*layer, low, high)) return;
    // One pixel per node, stretched over the nodes' cells without smoothing.
    QImage cells(g.nx, g.ny, QImage::Format_ARGB32);
    cells.fill(Qt::transparent);
    for (int j = 0; j < g.ny; ++j)
        for (int i = 0; i < g.nx; ++i) {
            const double v = (*layer)[static_cast<size_t>(j) * g.nx + i];
            // A non-finite bound keeps the transparent fill, so what was painted before stays
            // visible there.
            if (!std::isfinite(v)) continue;
            cells.setPixel(i, j,
                           0xff000000u | colourLevel(colourIndex(kFwhmPerSigma * v, kFwhmPerSigma * low,
                                                                 kFwhmPerSigma * high)));
        }
    // Nodes are cell centres, so the image starts half a step before node 0 and spans nx * step: 3
    // nodes at 0, 10 and 20 cover -5 to 25.
    const PixelPoint a = t.toPicture(g.x(0) - 0.5 * g.step, g.y(0) - 0.5 * g.step);
    const double w = t.pixels(g.nx * g.step), h = t.pixels(g.ny * g.step);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(a.x, a.y, w, h), cells);
    p.restore();
}

void paintCrlbLegend(QPainter& p, const ViewTransform& t, const RunState& s) {
    const std::vector<double>* layer = shownLayer(s);
    if (!layer) return;
    double low = 0, high = 0;
    if (!crlbDisplayRange(*layer, low, high)) return;
    // Tick labels of five-digit micrometres with two decimals need some 60 pixels beside the bar.
    const int x = t.width - 85;
    QFont f = p.font();
    f.setPointSize(8);
    p.setFont(f);
    p.setPen(Qt::black);
    const char* title = s.crlb.shown == CrlbLayer::SigmaX ? "CRLB FWHM X, um" : "CRLB FWHM Y, um";
    const QFontMetrics fm(f);
    const int tw = fm.horizontalAdvance(title);
    p.fillRect(QRect(t.width - tw - 4, 2, tw + 2, fm.height()), Qt::white);
    p.drawText(QRect(t.width - tw - 3, 2, tw, fm.height()), Qt::AlignLeft | Qt::AlignTop, title);
    // The translucent panel starts 2 pixels left of the bar and ends at the picture's right edge
    // (2 + 85 = 87), with 4 rows to spare above and below.
    p.fillRect(QRect(x - 2, 8 + fm.height(), 87, kLegendRows + 8), QColor(255, 255, 255, 200));
    drawLegend(p, x, 12 + fm.height(), kFwhmPerSigma * low, kFwhmPerSigma * high);
}

}  // namespace zarp
