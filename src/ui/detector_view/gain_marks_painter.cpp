/*
 * Converts PM and event coordinates through the ViewTransform and draws the gain marks on the
 * painter it is given. paintGainMarks works from the bottom up: discs, then the closed outlines of
 * the finished sets, then the open line of the set being marked, so each layer stays visible over
 * the one before. It saves and restores the painter, while paintGainDots only fills rectangles
 * with an explicit colour and leaves pen and brush alone.
 */
#include "ui/detector_view/gain_marks_painter.h"

#include <QPolygonF>
#include <algorithm>

namespace zarp {

QColor centralMarkColour(CentralMark m) {
    switch (m) {
        case CentralMark::Central:
            return Qt::red;
        case CentralMark::Neighbour:
            return QColor(0, 255, 255);  // aqua
        case CentralMark::Both:
            return QColor(0, 128, 128);  // teal
        case CentralMark::None:
            break;
    }
    return {};
}

QColor gainDotColour(GainDotColour c) {
    switch (c) {
        case GainDotColour::Blue:
            return Qt::blue;
        case GainDotColour::Green:
            return QColor(0, 128, 0);
        case GainDotColour::Red:
            return Qt::red;
        case GainDotColour::Lime:
            return QColor(0, 255, 0);
        case GainDotColour::Aqua:
            return QColor(0, 255, 255);
    }
    return Qt::blue;
}

void paintGainMarks(QPainter& p, const ViewTransform& t, const PmArray& pm, const GainMarks& marks,
                    double radius) {
    p.save();
    // PM numbers run from 1 to n inclusive; the clamp keeps a wrong count from driving the loops
    // past kMaxPms or below zero.
    const int n = std::clamp(pm.Count, 0, kMaxPms);
    // Never below 3 pixels, so the discs can still be seen when zoomed far out.
    const double r = std::max(3.0, t.pixels(radius));
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= n; ++i) {
        if (marks.central[i] == CentralMark::None) continue;
        const PixelPoint c = t.toPicture(pm.X[i], pm.Y[i]);
        p.setBrush(centralMarkColour(marks.central[i]));
        p.drawEllipse(QPointF(c.x, c.y), r, r);
    }
    p.setBrush(Qt::NoBrush);
    auto corners = [&](const auto& pms) {
        QPolygonF poly;
        // Numbers outside 1..n are dropped, so such a set is drawn with fewer corners.
        for (int k : pms)
            if (k >= 1 && k <= n) {
                const PixelPoint c = t.toPicture(pm.X[k], pm.Y[k]);
                poly << QPointF(c.x, c.y);
            }
        return poly;
    };
    p.setPen(QPen(QColor(192, 192, 192), 2));
    for (const auto& set : marks.sets) p.drawPolygon(corners(set));
    if (!marks.marking.empty()) {
        p.setPen(QPen(Qt::red, 2));
        p.drawPolyline(corners(marks.marking));
    }
    p.restore();
}

void paintGainDots(QPainter& p, const ViewTransform& t, const GainMarks& marks) {
    for (const GainDot& d : marks.dots) {
        const PixelPoint c = t.toPicture(d.x, d.y);
        p.fillRect(c.x - d.size / 2, c.y - d.size / 2, d.size, d.size, gainDotColour(d.colour));
    }
}

}  // namespace zarp
