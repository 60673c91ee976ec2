/*
 * Paints a graph in fixed picture pixels with whatever painter it is given. renderGraph lays down
 * the background, axes, main series, scatter picture, added series and marker lines in that order,
 * and later layers cover earlier ones. The ruler and the export note are separate steps; they
 * apply no scale, so their painter must already work in picture pixels.
 */
#include "ui/graph/graph_renderer.h"

#include <QFont>
#include <QFontMetrics>

#include "core/text_format.h"

namespace zarp {

namespace {

using namespace graph_geom;

// Fonts in pixels, as 10 pt and 11 pt at 96 dpi, so the picture does not depend on the screen.
QFont axisFont(int pixels) {
    QFont f("Verdana");
    f.setPixelSize(pixels);
    return f;
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Unpacks 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
QColor graphQColor(uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void drawGraphXAxis(QPainter& p, const GraphModel& m) {
    p.setFont(axisFont(13));
    p.setPen(Qt::black);
    for (int k = 0; k <= m.x.lastTick; ++k) {
        const int c = static_cast<int>(roundToInt(xTickColumn(m.x, k)));
        // The mark reaches four pixels to either side of the border row 315.
        p.drawLine(c, 311, c, 319);
        p.drawText(QRect(c - 100, 327, 200, 20), Qt::AlignHCenter | Qt::AlignTop,
                   qs(formatGeneral(tickValue(m.x, k), 4)));
    }
    // 265 is the middle of the plot area, (85 + 445) / 2.
    p.drawText(QRect(265 - 230, 347, 460, 22), Qt::AlignHCenter | Qt::AlignTop, qs(m.xCaption));
}

void drawGraphYAxis(QPainter& p, const GraphModel& m) {
    p.setFont(axisFont(13));
    p.setPen(Qt::black);
    for (int k = 0; k <= m.y.lastTick; ++k) {
        const double r = yTickRow(m.y, k);
        const int row = static_cast<int>(roundToInt(r));
        p.drawLine(81, row, 89, row);
        // Right-aligned in a box that ends just before column 73, so labels of different lengths
        // finish at the same distance from the marks. Starting 7 pixels higher roughly centres the
        // 13-pixel text on its tick.
        p.drawText(QRect(73 - 200, static_cast<int>(roundToInt(r - 7)), 200, 20),
                   Qt::AlignRight | Qt::AlignTop, qs(formatGeneral(tickValue(m.y, k), 3)));
    }
    // Reads upwards; (3, 175) is the middle of the text's top edge, which lies on the left.
    p.save();
    p.setFont(axisFont(15));
    // After the shift and the turn, a text point (x, y) lands at picture point (3 + y, 175 - x):
    // the box's left end, x = -175, is at row 350 and its right end at row 0.
    p.translate(3, 175);
    p.rotate(-90);
    p.drawText(QRect(-175, 0, 350, 22), Qt::AlignHCenter | Qt::AlignTop, qs(m.yCaption));
    p.restore();
}

void renderGraph(QImage& picture, const GraphModel& m, std::string_view kind, const ScatterPicture& scatter,
                 const std::vector<GraphMarkerLine>& lines) {
    QPainter p(&picture);
    renderGraph(p, 1.0, m, kind, scatter, lines);
}

void renderGraph(QPainter& p, double scale, const GraphModel& m, std::string_view kind,
                 const ScatterPicture& scatter, const std::vector<GraphMarkerLine>& lines) {
    // The scale and pen changes stay inside this save and restore, so a caller drawing more on the
    // same painter must set its own scale.
    p.save();
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(QRect(0, 0, kPictureWidth, kPictureHeight), graphQColor(graph_color::kSilver));
    // One pixel more each way, because drawRect's outline covers columns 85 to 445, which is 361
    // columns.
    p.fillRect(QRect(kLeft, kTop, kWidth + 1, kHeight + 1), Qt::white);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(kLeft, kTop, kWidth, kHeight));  // border on columns 85, 445 and rows 15, 315

    drawGraphXAxis(p, m);
    drawGraphYAxis(p, m);

    const QColor blue = graphQColor(graph_color::kBlue);
    const GraphSeries& s = m.main;
    const int n = s.count();
    if (m.bars) {
        // An empty series has no front or back to read, hence the guard.
        const int d = n > 0 ? barHalfWidth(n, s.x.front(), s.x.back(), m.x) : 1;
        for (int i = 0; i < n; ++i) {
            const double x = s.x[static_cast<size_t>(i)];
            // Written as a negated range test so that a NaN, which fails every comparison, is
            // skipped too.
            if (!(x >= m.x.start && x <= m.x.stop)) continue;
            const int px = dataToPixelX(x, m.x);
            const int top = std::max(dataToPixelY(s.y[static_cast<size_t>(i)], m.y), kTop);
            // A bar taller than the axis is cut at the plot's top, and one with no height above
            // the bottom row is not drawn. With d = 3 it is 7 columns wide; with top = 300 it
            // fills rows 300 to 314 and leaves the border row 315 visible.
            if (top < kBottom) p.fillRect(QRect(px - d, top, 2 * d + 1, kBottom - top), blue);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const double x = s.x[static_cast<size_t>(i)], y = s.y[static_cast<size_t>(i)];
            if (!(x >= m.x.start && x <= m.x.stop && y >= m.y.start && y <= m.y.stop)) continue;
            p.fillRect(QRect(dataToPixelX(x, m.x) - 1, dataToPixelY(y, m.y) - 1, 3, 3), blue);
        }
    }

    if (graphIsScatterKind(kind)) {
        QImage img(ScatterPicture::kWidth, ScatterPicture::kHeight, QImage::Format_RGB32);
        for (int y = 0; y < ScatterPicture::kHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            // Format_RGB32 expects the top byte to be 0xFF, which the scatter colours are given
            // here.
            for (int x = 0; x < ScatterPicture::kWidth; ++x) line[x] = 0xFF000000u | scatter.at(x, y);
        }
        p.drawImage(kLeft, kTop, img);
    }

    for (int slot = 0; slot < m.addedCount && slot < 2; ++slot) {
        const GraphSeries& a = m.added[static_cast<size_t>(slot)];
        const QColor c = graphQColor(a.color);
        const int side = a.markerSize;
        for (int i = 0; i < a.count(); ++i) {
            const double x = a.x[static_cast<size_t>(i)], y = a.y[static_cast<size_t>(i)];
            if (!(x >= m.x.start && x <= m.x.stop && y >= m.y.start && y <= m.y.stop)) continue;
            // An odd side is centred on the point: 3 covers -1 to +1. An even one leans up and
            // left: 4 covers -2 to +1.
            p.fillRect(QRect(dataToPixelX(x, m.x) - side / 2, dataToPixelY(y, m.y) - side / 2, side, side),
                       c);
        }
    }

    for (const GraphMarkerLine& l : lines) {
        p.setPen(QPen(graphQColor(l.color), 1));
        p.drawLine(l.column, kTop, l.column, kBottom);
    }
    p.restore();
}

void drawGraphRuler(QPainter& p, const GraphRuler& r) {
    const QColor red = graphQColor(graph_color::kRed);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Flat caps end the arms at their coordinates; the default square cap would lengthen them by
    // half the pen width.
    p.setPen(QPen(red, 3, Qt::SolidLine, Qt::FlatCap));
    for (auto [x, y] : {std::pair{r.x1, r.y1}, std::pair{r.x2, r.y2}}) {
        p.drawLine(x - 4, y, x + 4, y);
        p.drawLine(x, y - 4, x, y + 4);
    }
    p.setPen(QPen(red, 1));
    p.drawLine(r.x1, r.y1, r.x2, r.y2);
}

void drawGraphExportNote(QPainter& p, const GraphModel& m) {
    drawGraphRuler(p, m.ruler);
    const GraphExportNote note = graphExportNote(m);
    p.setFont(axisFont(11));  // the second line is 12 pixels below the first
    p.setPen(graphQColor(graph_color::kRed));
    p.drawText(QRect(note.column - 235, note.top1, 470, 20), Qt::AlignHCenter | Qt::AlignTop, qs(note.line1));
    p.drawText(QRect(note.column - 235, note.top1 + 12, 470, 20), Qt::AlignHCenter | Qt::AlignTop,
               qs(note.line2));
}

std::vector<uint32_t> graphPixels(const QImage& picture) {
    // Converting first gives every picture the same 32-bit layout, which the QRgb cast below
    // relies on.
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<uint32_t> px(static_cast<size_t>(img.width()) * img.height());
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        // The mask drops the alpha byte. In a picture 470 wide, column 2 of row 1 goes to index
        // 472.
        for (int x = 0; x < img.width(); ++x)
            px[static_cast<size_t>(y) * img.width() + x] = line[x] & 0xFFFFFF;
    }
    return px;
}

}  // namespace zarp
