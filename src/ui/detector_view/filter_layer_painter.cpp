/*
 * Draws the filter regions as unfilled outlines, coloured by filter, solid when active and dashed
 * when not. Circles and squares are centred on the detector's origin, with the size as radius or
 * half side, while polygons follow their own nodes.
 */
#include "ui/detector_view/filter_layer_painter.h"

#include <QPolygonF>

namespace zarp {

QColor filterLayerColour(bool firstFilter) {
    return firstFilter ? QColor(255, 0, 255) : QColor(128, 0, 128);
}

void paintFilterLayers(QPainter& p, const ViewTransform& t, const std::vector<FilterLayer>& layers) {
    p.save();
    p.setBrush(Qt::NoBrush);
    for (const FilterLayer& l : layers) {
        const QColor c = filterLayerColour(l.first);
        p.setPen(QPen(c, 1, l.active ? Qt::SolidLine : Qt::DashLine));
        const PixelPoint o = t.toPicture(0, 0);
        const double r = t.pixels(l.size);
        switch (l.kind) {
            case FilterLayer::Kind::Circle:
                p.drawEllipse(QPointF(o.x, o.y), r, r);
                break;
            case FilterLayer::Kind::Square:
                p.drawRect(QRectF(o.x - r, o.y - r, 2 * r, 2 * r));
                break;
            case FilterLayer::Kind::Polygon: {
                QPolygonF poly;
                for (const ViewPoint& n : l.nodes) {
                    const PixelPoint q = t.toPicture(n.x, n.y);
                    poly << QPointF(q.x, q.y);
                }
                // Three nodes are needed for a closed shape; two give a plain line, and a single
                // one shows only as its marker.
                if (poly.size() >= 3)
                    p.drawPolygon(poly);
                else if (poly.size() == 2)
                    p.drawPolyline(poly);
                // Markers are 5 x 5 picture pixels, so zooming leaves their size unchanged.
                for (const QPointF& q : poly) p.fillRect(QRectF(q.x() - 2, q.y() - 2, 5, 5), c);
                break;
            }
        }
    }
    p.restore();
}

}  // namespace zarp
