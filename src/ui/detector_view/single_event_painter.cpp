/*
 * Draws the single-event layers in two passes that share the test singleEventLayersShown: the map
 * first, and later the signals, colour bar and markers. Map and colour bar both go through
 * shownMap, so the bar appears only together with a map that fits the view. Both take their
 * colours from singleMapColour by level, which keeps the bar true to the map.
 */
#include "ui/detector_view/single_event_painter.h"

#include <QImage>
#include <cmath>

#include "core/text_format.h"
#include "session/single_event_commands.h"

namespace zarp {

namespace {

// Unpacks 0xRRGGBB; the top byte is ignored and the colour is opaque.
QColor colourOf(uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A small filled square with a cross through it.
void marker(QPainter& p, const ViewTransform& t, double x, double y, uint32_t rgb) {
    const PixelPoint c = t.toPicture(x, y);
    const QColor col = colourOf(rgb);
    p.setPen(QPen(col, 1));
    p.setBrush(col);
    // With the one-pixel pen this covers 5 by 5 pixels, two on each side of the centre.
    p.drawRect(c.x - 2, c.y - 2, 4, 4);
    p.drawLine(c.x - 6, c.y, c.x + 6, c.y);
    p.drawLine(c.x, c.y - 6, c.x, c.y + 6);
    p.setBrush(Qt::NoBrush);
}

// The map holds one value per view pixel and is drawn unscaled, so one made for another view size
// is refused. The pointer returned refers into the state and is valid only as long as the map
// there is.
const SingleEventMap* shownMap(const ViewTransform& t, const RunState& s) {
    const auto& m = s.singleEvent.valueMap;
    if (!m || !m->painted || m->width != t.width || m->height != t.height) return nullptr;
    return &*m;
}

}  // namespace

// A true answer also guarantees that the result exists, which paintSingleEventOverlay relies on
// when it dereferences it.
bool singleEventLayersShown(const RunState& s) {
    return s.singleEvent.shownOnView && s.singleEvent.result && !s.flags.SimulationMode;
}

void paintSingleEventMap(QPainter& p, const ViewTransform& t, const RunState& s) {
    if (!singleEventLayersShown(s)) return;
    const SingleEventMap* m = shownMap(t, s);
    if (!m) return;
    QImage img(m->width, m->height, QImage::Format_ARGB32);
    // A new QImage has undefined contents; the fill leaves the NaN pixels skipped below
    // transparent.
    img.fill(Qt::transparent);
    for (int y = 0; y < m->height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < m->width; ++x) {
            const double v = m->at(x, y);
            if (std::isnan(v)) continue;
            // The OR sets full opacity.
            line[x] = 0xFF000000u | singleMapColour(m->level(v));
        }
    }
    p.drawImage(0, 0, img);
}

void paintSingleEventOverlay(QPainter& p, const ViewTransform& t, const RunState& s) {
    if (!singleEventLayersShown(s)) return;
    const SingleEventState& se = s.singleEvent;
    const SingleEventResult& r = *se.result;
    if (se.cbShowPMTsignals) {
        QFont f = p.font();
        f.setPointSize(12);
        p.setFont(f);
        p.setPen(Qt::blue);
        // Signals are divided by the scaler only when both switches are on; otherwise they are
        // shown as stored.
        const double scaler =
            se.cbApplyScaler && s.settings.exp.cbDoNorm ? s.settings.exp.eScaler.value : 1.0;
        for (int i = 1; i <= s.pm.Count; ++i) {
            if (!s.pm.Active[i]) continue;
            const PixelPoint c = t.toPicture(s.pm.X[i], s.pm.Y[i]);
            const QString text =
                QString::fromStdString(formatGeneral(se.event.Signal[static_cast<size_t>(i)] / scaler, 5));
            p.drawText(QRect(c.x - 60, c.y - 10, 120, 20), Qt::AlignCenter, text);
        }
    }
    if (const SingleEventMap* m = shownMap(t, s)) {
        // The colour bar, one pixel per level, centred vertically 175 pixels from the right edge.
        const int x = t.width - 175;
        const int top = t.height / 2 - kSingleMapLevels / 2;
        for (int level = 0; level < kSingleMapLevels; ++level) {
            p.setPen(colourOf(singleMapColour(level)));
            // Picture y grows downwards, so level 0 lands at the bottom of the bar.
            const int y = top + kSingleMapLevels - 1 - level;
            p.drawLine(x, y, x + 14, y);
        }
        QFont f("Verdana");
        f.setPointSize(10);
        p.setFont(f);
        p.setPen(Qt::black);
        for (int k = 0; k <= 5; ++k) {
            // Six labels, 51 levels apart, reach from level 0 to 255 in steps of a fifth of the
            // range. With min 0 and max 10, k = 3 writes 6.00 beside level 153.
            const int y = top + kSingleMapLevels - 1 - 51 * k;
            const double v = m->min + k * 0.2 * (m->max - m->min);
            // drawText takes the baseline, so the 5 pixels lower the text to sit level with its
            // colour.
            p.drawText(x + 20, y + 5, QString::fromStdString(formatFixed(v, 2)));
        }
        p.drawText(x - 10, top - 10, m->kind == SingleMapKind::ChiSquare ? "ln(Chi2)" : "ln(Prob)");
    }
    if (se.hasPositions) marker(p, t, se.event.TrueX, se.event.TrueY, 0x000000);
    if (r.hasCog) marker(p, t, r.cogX, r.cogY, kCogColour);
    const uint32_t colours[kSingleMethods] = {kMlColour, kLsMlColour, kLsFitColour};
    for (int m = 0; m < kSingleMethods; ++m) {
        const SingleMethodResult& mr = r.methods[static_cast<size_t>(m)];
        // Methods that did not succeed get no marker; where markers coincide, the later one covers
        // the earlier.
        if (mr.succeeded()) marker(p, t, mr.x, mr.y, colours[m]);
    }
}

}  // namespace zarp
