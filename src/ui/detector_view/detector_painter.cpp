/*
 * Composes the detector picture by painting layers over one another, so the order of calls in
 * paintDetectorView decides what covers what. The layers read the RunState without changing it and
 * share one ViewTransform, made once per paint, to turn detector coordinates into picture pixels.
 * Flags in the state choose which layers appear. The painter's pen, brush and font carry over from
 * one helper to the next, so a helper has to set what it depends on. The ruler and the measuring
 * box are a separate pass for which the caller supplies the transform.
 */
#include "ui/detector_view/detector_painter.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "core/text_format.h"
#include "session/area_scan_commands.h"
#include "session/engine_inputs.h"
#include "session/filter_commands.h"
#include "ui/detector_view/crlb_layer_painter.h"
#include "ui/detector_view/event_map_painter.h"
#include "ui/detector_view/filter_layer_painter.h"
#include "ui/detector_view/gain_marks_painter.h"
#include "ui/detector_view/mask_layer_painter.h"
#include "ui/detector_view/single_event_painter.h"
#include "view/detector_view_colour.h"
#include "view/detector_view_tools.h"
#include "view/pm_labels.h"
#include "view/scan_layers.h"

namespace zarp {

// Levels are counted down from kLegendRows - 1, which puts the high end in the top row. The font
// size and the pen set here stay on the painter after the call.
void drawLegend(QPainter& p, int x, int y, double low, double high) {
    for (int row = 0; row < kLegendRows; ++row)
        p.fillRect(x, y + row, kLegendWidth, 1, QColor::fromRgb(colourLevel(kLegendRows - 1 - row)));
    QFont f = p.font();
    f.setPointSize(8);
    p.setFont(f);
    p.setPen(Qt::black);
    for (const LegendTick& tk : legendTicks(low, high)) {
        p.drawLine(x + kLegendWidth, y + tk.row, x + kLegendWidth + 3, y + tk.row);
        // The y given to drawText is the baseline, so 4 pixels below the tick brings the small
        // digits roughly level with it.
        p.drawText(x + kLegendWidth + 5, y + tk.row + 4, QString::fromStdString(tk.text));
    }
}

namespace {

const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);
const QColor kTeal(0, 128, 128);
const QColor kAqua(0, 255, 255);
const QColor kGreen(0, 128, 0);

QPointF at(const ViewTransform& t, double x, double y) {
    const PixelPoint p = t.toPicture(x, y);
    return QPointF(p.x, p.y);
}

void drawAxes(QPainter& p, const ViewTransform& t) {
    p.setPen(QPen(kSilver, 1));
    p.drawLine(0, t.centreY(), t.width, t.centreY());
    p.drawLine(t.centreX(), 0, t.centreX(), t.height);
}

// The half size serves as half side of the square, as centre-to-corner distance of the hexagon and
// as radius of the circle, which is also the shape for any other value. Pen and brush are the
// caller's.
void drawPmOutline(QPainter& p, const ViewTransform& t, const PmArray& pm, const DetectorSettings& d, int i) {
    const QPointF c = at(t, pm.X[i], pm.Y[i]);
    const double r = t.pixels(d.PmHalfSize());
    switch (d.cbPMTshape) {
        case 1:
            p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
            break;
        case 2: {
            // 0.866 is cos 30 degrees, which puts all six corners at distance r: for r = 100 the
            // right-hand ones are at (86.6, -50) and (86.6, 50), the others at the top, the bottom
            // and mirrored on the left.
            const double w = 0.866 * r;
            const QPolygonF hex({QPointF(c.x(), c.y() - r), QPointF(c.x() + w, c.y() - r / 2),
                                 QPointF(c.x() + w, c.y() + r / 2), QPointF(c.x(), c.y() + r),
                                 QPointF(c.x() - w, c.y() + r / 2), QPointF(c.x() - w, c.y() - r / 2)});
            p.drawPolygon(hex);
            break;
        }
        default:
            p.drawEllipse(c, r, r);
    }
}

void drawPms(QPainter& p, const ViewTransform& t, const RunState& s) {
    const PmArray& pm = s.pm;
    p.setBrush(Qt::NoBrush);
    // PMs are numbered from 1, so the arrays are read from 1 to Count inclusive.
    for (int i = 1; i <= pm.Count; ++i) {
        // Disabled PMs are silver; read-out PMs red, the others black (rings mode, data mode).
        const QColor c = pm.Disabled[i] ? kSilver : (pm.Active[i] ? QColor(Qt::red) : QColor(Qt::black));
        p.setPen(QPen(c, 1));
        drawPmOutline(p, t, pm, s.settings.det, i);
    }
    // The PM being edited in the PM table.
    const int sel = s.detView.selectedPm;
    // Drawn after the loop so that no neighbour's outline covers the thick blue one. A selection
    // outside 1..Count highlights nothing.
    if (sel >= 1 && sel <= pm.Count) {
        p.setPen(QPen(Qt::blue, 3));
        drawPmOutline(p, t, pm, s.settings.det, sel);
    }
}

void drawPixelGrid(QPainter& p, const ViewTransform& t, const RunState& s) {
    const PmArray& pm = s.pm;
    // At least 1, because the PM size is divided by it.
    const int side = std::max(1, s.settings.det.iPixelsSide);
    const double size = static_cast<double>(s.settings.det.iPMTd) / side;
    const double h = s.settings.det.PmHalfSize();
    p.setPen(QPen(kGrey, 1));
    for (int i = 1; i <= pm.Count; ++i) {
        // Only the inner dividing lines are drawn: with iPMTd 3000, 3 pixels a side and h = 1500
        // they lie at -500 and +500 from the centre. One pixel a side gives none.
        for (int k = 1; k < side; ++k) {
            const double o = -h + k * size;
            p.drawLine(at(t, pm.X[i] + o, pm.Y[i] - h), at(t, pm.X[i] + o, pm.Y[i] + h));
            p.drawLine(at(t, pm.X[i] - h, pm.Y[i] + o), at(t, pm.X[i] + h, pm.Y[i] + o));
        }
    }
}

// Tells drawPmNumbers whether other text is to be expected at the PM centres: gain labels on any
// page, or signal labels on the single-event page. There the analytic comparison is enough by
// itself, while the hit labels also need a result being shown.
bool pmLabelsShown(const RunState& s) {
    const auto& sim = s.settings.sim;
    const bool signals =
        s.detView.mainOnSingle &&
        (sim.cbCompareAnalytic || (s.flags.SingleResultShown && (sim.cbShowPMThits || sim.cbActualHits)));
    return s.settings.det.cbShowModGains || signals;
}

void drawPmNumbers(QPainter& p, const ViewTransform& t, const RunState& s) {
    QFont f = p.font();
    f.setPointSize(12);
    p.setFont(f);
    p.setPen(Qt::red);
    // The number moves up from 11 to 25 pixels above the centre to make room for the labels drawn
    // there.
    const int above = pmLabelsShown(s) ? 25 : 11;
    const QFontMetrics fm(f);
    for (int i = 1; i <= s.pm.Count; ++i) {
        const QString text = " " + QString::number(i);
        const PixelPoint c = t.toPicture(s.pm.X[i], s.pm.Y[i]);
        const int w = fm.horizontalAdvance(text);
        p.drawText(QRect(c.x - w / 2, c.y - above, w, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
    }
}

// The PM's outline as a path, for clipping what is drawn inside the photocathode.
QPainterPath pmPath(const ViewTransform& t, const PmArray& pm, const DetectorSettings& d, int i) {
    const QPointF c = at(t, pm.X[i], pm.Y[i]);
    const double r = t.pixels(d.PmHalfSize());
    QPainterPath path;
    // The shapes and sizes here have to stay in step with drawPmOutline, or the maps would be
    // clipped to a different edge from the one drawn.
    if (d.cbPMTshape == 1) {
        path.addRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
    } else if (d.cbPMTshape == 2) {
        const double w = 0.866 * r;
        path.addPolygon(QPolygonF({QPointF(c.x(), c.y() - r), QPointF(c.x() + w, c.y() - r / 2),
                                   QPointF(c.x() + w, c.y() + r / 2), QPointF(c.x(), c.y() + r),
                                   QPointF(c.x() - w, c.y() + r / 2), QPointF(c.x() - w, c.y() - r / 2)}));
        // addPolygon leaves its subpath open, so the last edge is added here.
        path.closeSubpath();
    } else {
        path.addEllipse(c, r, r);
    }
    return path;
}

// Area-response maps: the 1 mm cells of every enabled PM with an area file, in scale colours from
// the smallest to the largest value shown, inside the PM's outline; the legend at the right edge.
void drawAreaMaps(QPainter& p, const ViewTransform& t, const RunState& s) {
    const PmArray& pm = s.pm;
    double low = 0.0, high = 0.0;
    bool any = false;
    // A first pass over all the PMs to be shown finds one common range, so the same colour means
    // the same value on every PM and a single legend serves them all.
    for (int i = 1; i <= pm.Count; ++i) {
        if (pm.AreaFile[i] != 1 || pm.Disabled[i]) continue;
        for (double v : pm.AreaMaps[i].cell) {
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
    }
    if (!any) return;
    // Never less than one pixel, so that cells remain visible when the view is zoomed far out.
    const double cell = std::max(1.0, t.pixels(1000.0));
    // The SVG generator ignores clip paths: there the cells on the outline are cut to it one by one.
    const bool clips = p.paintEngine() == nullptr || p.paintEngine()->type() != QPaintEngine::SVG;
    for (int i = 1; i <= pm.Count; ++i) {
        // The same test as in the range pass: a PM drawn here but left out there could have values
        // outside the legend's range.
        if (pm.AreaFile[i] != 1 || pm.Disabled[i]) continue;
        const QPainterPath outline = pmPath(t, pm, s.settings.det, i);
        p.save();
        if (clips) p.setClipPath(outline);
        for (int b = 0; b < kAreaMapSide; ++b)
            for (int a = 0; a < kAreaMapSide; ++a) {
                // Cell 30 is centred on the PM: a = 0 lies 30000 units before pm.X, a = 30 on it
                // and a = 31 lies 1000 beyond.
                const QPointF c = at(t, pm.X[i] + (a - 30) * 1000.0, pm.Y[i] + (b - 30) * 1000.0);
                const QColor col =
                    QColor::fromRgb(colourLevel(colourIndex(pm.AreaMaps[i].at(a, b), low, high)));
                const QRectF r(c.x() - cell / 2, c.y() - cell / 2, cell, cell);
                // With clipping on, each cell is filled whole and the painter trims it. Without
                // it, only the cells that cross the outline need the costlier path intersection,
                // and those wholly outside are dropped.
                if (clips || outline.contains(r)) {
                    p.fillRect(r, col);
                } else if (outline.intersects(r)) {
                    QPainterPath square;
                    square.addRect(r);
                    p.fillPath(outline.intersected(square), col);
                }
            }
        // Takes the clip away again; otherwise the next PM's saved state and the legend would be
        // confined to this outline.
        p.restore();
    }
    drawLegend(p, t.width - 60, 10, low, high);
}

void drawAnodes(QPainter& p, const ViewTransform& t, const RunState& s) {
    const auto& d = s.settings.det;
    // The pitch is a divisor and the loop's step below, so zero or a negative value has to stop
    // here.
    if (d.iAnodePitch <= 0) return;
    const bool vertical = d.lbAnodesOrientation == 0;
    const ViewPoint lo = t.fromPicture(0, 0), hi = t.fromPicture(t.width, t.height);
    const double from = vertical ? lo.x : lo.y, to = vertical ? hi.x : hi.y;
    // Strips closer than a pixel would only fill the picture grey.
    if (t.pixels(d.iAnodePitch) < 2.0) return;
    p.setPen(QPen(kSilver, 1));
    const double pitch = d.iAnodePitch;
    // Starts with the first strip at or after the view's lower edge: with offset 0, pitch 200 and
    // an edge at -1050, k = ceil(-5.25) = -5 and the first strip is at -1000.
    for (double k = std::ceil((from - d.iAnodeOffset) / pitch); d.iAnodeOffset + k * pitch <= to; k += 1.0) {
        const double v = d.iAnodeOffset + k * pitch;
        // The position is passed as both coordinates because only the one across the strips is
        // used afterwards.
        const PixelPoint q = t.toPicture(v, v);
        if (vertical)
            p.drawLine(q.x, 0, q.x, t.height);
        else
            p.drawLine(0, q.y, t.width, q.y);
    }
}

// The point is the middle of the label's top edge, so callers wanting it centred on a PM move it
// up themselves. The box is filled before the text to hide the lines beneath, and the pen is left
// in the text colour.
void drawLabel(QPainter& p, const QPoint& centreTop, const QString& text, const QColor& fg,
               const QColor& bg) {
    const QFontMetrics fm(p.font());
    const int w = fm.horizontalAdvance(text) + 2;
    const QRect r(centreTop.x() - w / 2, centreTop.y(), w, fm.height());
    p.fillRect(r, bg);
    p.setPen(fg);
    p.drawText(r, Qt::AlignCenter, text);
}

void drawGainLabels(QPainter& p, const ViewTransform& t, const RunState& s) {
    QFont f = p.font();
    f.setPointSize(8);
    p.setFont(f);
    // Simulation mode shows the gains held in Gain, and any other mode the estimated ones.
    const bool estimated = !s.flags.SimulationMode;
    for (int i = 1; i <= s.pm.Count; ++i) {
        const double g = estimated ? s.pm.EstimatedGain[i] : s.pm.Gain[i];
        const PixelPoint c = t.toPicture(s.pm.X[i], s.pm.Y[i]);
        drawLabel(p, QPoint(c.x, c.y - 8), QString::fromStdString(formatGeneral(g, 4)), Qt::yellow, kGrey);
    }
}

void square3(QPainter& p, const QPointF& c, const QColor& colour) {
    // Rounding first keeps the square centred on a whole pixel: a centre of (10.4, 20.6) becomes
    // (10, 21) and covers columns 9 to 11 and rows 20 to 22.
    p.fillRect(QRectF(std::round(c.x()) - 1, std::round(c.y()) - 1, 3, 3), colour);
}

// The SiPM pixels fired in the last event, as lime squares of the pixel size (at least one pixel).
void drawFiredPixels(QPainter& p, const ViewTransform& t, const RunState& s) {
    const PmArray& pm = s.pm;
    // The upper limit keeps the row and column indices below within kPixelMapSide.
    const int side = std::clamp(s.settings.det.iPixelsSide, 1, kPixelMapSide);
    const double size = static_cast<double>(s.settings.det.iPMTd) / side;
    const double h = s.settings.det.PmHalfSize();
    const double w = std::max(1.0, t.pixels(size));
    for (int k = 1; k <= pm.Count; ++k) {
        if (!pm.Active[k] || pm.PixelMap[k].empty()) continue;
        const uint8_t* px = pm.PixelMap[k].data();
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                // Rows are kPixelMapSide entries apart however many pixels are in use, so the
                // stride must not be replaced by side.
                if (!px[r * kPixelMapSide + c]) continue;
                const QPointF a = at(t, pm.X[k] - h + c * size, pm.Y[k] - h + r * size);
                p.fillRect(QRectF(a.x(), a.y(), w, w), QColor(0, 255, 0));
            }
    }
}

void drawSinglePoint(QPainter& p, const ViewTransform& t, const RunState& s) {
    const auto& v = s.detView;
    const auto& sim = s.settings.sim;
    // These come first so that the source cross, the marks and the reconstructed position are
    // painted over them.
    if (sim.tbDisplayVerbosity == 1)
        for (const ViewPoint& o : v.photonOrigins) square3(p, at(t, o.x, o.y), kAqua);
    // The point source: a red cross.
    const PixelPoint c = t.toPicture(sim.iSH, sim.iSV);
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(c.x - 5, c.y, c.x + 5, c.y);
    p.drawLine(c.x, c.y - 5, c.x, c.y + 5);
    for (const ViewPoint& m : v.marks) square3(p, at(t, m.x, m.y), Qt::blue);
    if (v.hasReconstructed) square3(p, at(t, v.reconstructed.x, v.reconstructed.y), Qt::blue);
    if (v.hasCorrected && sim.cbShowCorrected) square3(p, at(t, v.corrected.x, v.corrected.y), kGreen);

    if (s.flags.SingleResultShown && s.settings.det.cbxPMsi == 1 && sim.cbShowSiPMpixels)
        drawFiredPixels(p, t, s);
    QFont f = p.font();
    f.setPointSize(8);
    p.setFont(f);
    const int line = QFontMetrics(f).height();
    int pm = 0, y = 0;
    // The stacking relies on the labels of one PM following each other in the list; a PM that came
    // back later would start again at its centre. The initial pm = 0 matches no PM number, so the
    // first label sets y.
    for (const PmLabel& l : singlePointPmLabels(s)) {
        const PixelPoint q = t.toPicture(s.pm.X[l.pm], s.pm.Y[l.pm]);
        if (l.pm != pm) pm = l.pm, y = q.y + 2;  // each PM's labels stack down from its centre
        const QColor ink = l.kind == PmLabelKind::Expected ? QColor(Qt::black)
                           : l.kind == PmLabelKind::Hits   ? QColor(Qt::blue)
                                                           : kGreen;
        drawLabel(p, QPoint(q.x, y), QString::fromStdString(l.text), ink, Qt::white);
        y += line;
    }
}

// The registered events of the single-point runs, binned on the screen: bins with at least
// iScreenBins events in the colour of their count, from that threshold to the largest count.
void drawScreenBins(QPainter& p, const RunState& s) {
    const ScreenBinCounts& b = s.ScreenBins;
    if (!b.created || s.events.records.empty()) return;
    // A threshold of at least 1 keeps empty bins unpainted whatever the setting.
    const int threshold = std::max(1, s.detView.iScreenBins);
    int32_t top = 0;
    for (int32_t c : b.counts) top = std::max(top, c);
    // No bin reaches the threshold; going on would also give the colour scale a top below its
    // bottom.
    if (top < threshold) return;
    p.setPen(Qt::NoPen);
    for (int by = 0; by < b.ny; ++by)
        for (int bx = 0; bx < b.nx; ++bx) {
            const int32_t c = b.counts[static_cast<size_t>(bx + by * b.nx)];
            if (c < threshold) continue;
            // Bins are squares of picture pixels and need no transform: with bin = 4, bx = 10
            // covers columns 40 to 43.
            p.fillRect(bx * b.bin, by * b.bin, b.bin, b.bin,
                       QColor::fromRgb(colourLevel(colourIndex(c, threshold, top))));
        }
}

void drawScanArea(QPainter& p, const ViewTransform& t, const RunState& s) {
    const auto& sim = s.settings.sim;
    const QPointF a = at(t, sim.iXfrom, sim.iYfrom), b = at(t, sim.iXto, sim.iYto);
    p.setPen(QPen(kTeal, 1));
    p.setBrush(Qt::NoBrush);
    // The from values may exceed the to values; normalized turns a negative width or height into a
    // proper rectangle.
    p.drawRect(QRectF(a, b).normalized());
    QFont f = p.font();
    f.setPointSize(12);
    p.setFont(f);
    p.setPen(kGreen);
    p.drawText(a + QPointF(2, -4), QString("%1, %2").arg(sim.iXfrom).arg(sim.iYfrom));
    p.drawText(b + QPointF(2, 16), QString("%1, %2").arg(sim.iXto).arg(sim.iYto));
}

// The maps of the area scan: during a scan the nodes simulated so far as filled 5 x 5 squares;
// afterwards the resolution map in scale colours, or the reconstructed nodes as red dots with the
// distortion vectors from each node in blue and the field-corrected positions in green; the time the
// scan took.
void drawScanMaps(QPainter& p, const ViewTransform& t, const RunState& s) {
    const AreaScanState& sc = s.scan;
    const AreaMaps& m = sc.maps;
    if (m.empty()) return;
    const ScanGrid& g = m.grid;
    const ScanLayerGrid lg{g.nx(), g.ny(), g.nodeX(0), g.nodeY(0), static_cast<double>(g.step)};
    const auto& dc = s.settings.dc;
    p.setPen(Qt::NoPen);
    if (s.flags.RunInProgress && sc.nodesStarted > 0) {
        const int half = kNodeMarkSide / 2;
        // Nodes are numbered along X first: with nx = 5, node 7 is column 2 of row 1. The second
        // condition keeps k on the grid should the counter run past it.
        for (int k = 0; k < sc.nodesStarted && k < g.nodes(); ++k) {
            const PixelPoint q = t.toPicture(lg.nodeX(k % g.nx()), lg.nodeY(k / g.nx()));
            p.fillRect(q.x - half, q.y - half, kNodeMarkSide, kNodeMarkSide, Qt::red);
        }
    }
    // During a run only the progress squares above appear; this return also skips the elapsed
    // time.
    if (!sc.haveMaps || s.flags.RunInProgress) return;
    // Resolution takes precedence: with both boxes ticked the distortion branch is not reached.
    if (dc.cbShowRes) {
        const auto& v = dc.ListBox3 == 1 ? m.resY : m.resX;
        const int32_t least = s.process.iMinStatForDev;
        // Counts are used only if there is one for each resolution value. Otherwise the pointer is
        // null and the cell test receives -1 in place of a count.
        const int32_t* events = m.events.size() == v.size() ? m.events.data() : nullptr;
        double low = 0.0, high = 0.0;
        // Without a usable range neither the cells nor the legend are drawn.
        if (resolutionRange(v.data(), events, static_cast<int>(v.size()), least, low, high)) {
            for (int b = 0; b < g.ny(); ++b)
                for (int a = 0; a < g.nx(); ++a) {
                    const int32_t r = v[m.at(a, b)];
                    if (!resolutionCellShown(r, events ? events[m.at(a, b)] : -1, least)) continue;
                    const PixelRect c = scanCellRect(t, lg, a, b);
                    p.fillRect(c.x, c.y, c.width, c.height,
                               QColor::fromRgb(colourLevel(colourIndex(r, low, high))));
                }
            const int x = t.width - kResolutionLegendFromRight;
            p.setPen(Qt::black);
            p.drawText(x, 12, "Resolution");
            drawLegend(p, x, 18, low, high);
        }
    } else if (dc.cbShowDist) {
        for (int b = 0; b < g.ny(); ++b)
            for (int a = 0; a < g.nx(); ++a) {
                const int k = m.at(a, b);
                const PixelPoint r = t.toPicture(m.recX[k], m.recY[k]);
                if (dc.cbShowVectors) {
                    p.setPen(QPen(Qt::blue, 1));
                    p.drawLine(at(t, lg.nodeX(a), lg.nodeY(b)), QPointF(r.x, r.y));
                    p.setPen(Qt::NoPen);
                }
                p.fillRect(r.x - 1, r.y - 1, 3, 3, Qt::red);
                if (s.settings.sim.cbShowCorrected) {
                    // Copies, because the correction writes its result into them and the stored
                    // maps must not change. If it returns false, the node gets no green dot.
                    double x = m.recX[k], y = m.recY[k];
                    if (CorrectWithField(s, x, y)) {
                        const PixelPoint c = t.toPicture(x, y);
                        p.fillRect(c.x - 1, c.y - 1, 3, 3, kGreen);
                    }
                }
            }
    }
    // A negative time means there is none to show.
    if (sc.elapsedMs >= 0) {
        QFont f = p.font();
        f.setPointSize(9);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(4, t.height - 6, QString("Elapsed, ms %1").arg(sc.elapsedMs));
    }
}

}  // namespace

void paintDetectorView(QImage& picture, const RunState& s) {
    QPainter p(&picture);
    paintDetectorView(p, picture.width(), picture.height(), 1.0, s);
}

void paintDetectorView(QPainter& p, int width, int height, double scale, const RunState& s) {
    p.save();
    // From here on the layers work in picture pixels whatever the device: with scale 3, picture x
    // = 100 lands 300 device pixels from the painter's origin.
    p.scale(scale, scale);
    p.fillRect(QRect(0, 0, width, height), Qt::white);
    const ViewTransform t = viewTransform(s.detView, width, height);
    // The filled maps go down before the axes and PM outlines, which would otherwise disappear
    // beneath them.
    paintCrlbMap(p, t, s);
    paintSingleEventMap(p, t, s);
    drawAxes(p, t);
    drawPms(p, t, s);
    if (s.settings.det.cbShowPixelsOutline) drawPixelGrid(p, t, s);
    if (s.detView.showPmtNumbers || s.detView.mainOnDetSetup) drawPmNumbers(p, t, s);
    paintGainMarks(p, t, s.pm, s.gainMarks, s.settings.det.iPMTd / 4.0);
    if (s.settings.det.cbLoadArea) drawAreaMaps(p, t, s);
    if (s.settings.det.cbAnodes && s.detView.cbShowAnodes) drawAnodes(p, t, s);
    if (s.settings.det.cbShowModGains) drawGainLabels(p, t, s);
    paintMaskLayer(p, t, s);
    // The set-up page leaves out the event and scan layers, even if another page's flag is set.
    if (!s.detView.mainOnDetSetup) {
        if (s.detView.mainOnSingle) {
            drawScreenBins(p, s);
            drawSinglePoint(p, t, s);
        }
        if (s.detView.mainOnArea) {
            drawScanMaps(p, t, s);
            drawScanArea(p, t, s);
        }
        if (s.detView.mainOnExpData) paintEventMap(p, t, s);
    }
    paintGainDots(p, t, s.gainMarks);
    paintFilterLayers(p, t, filterLayers(s));
    // Painted long after its map so that the layers in between do not cover the colour bar.
    paintCrlbLegend(p, t, s);
    paintSingleEventOverlay(p, t, s);
    // The expected hits from the LRF, red on yellow at each PM centre.
    if (s.detView.showLrfHits) {
        QFont f = p.font();
        f.setPointSize(8);
        p.setFont(f);
        // drawLabel takes the top edge, so half the text height centres the value on the PM.
        const int half = QFontMetrics(f).height() / 2;
        for (const auto& h : s.detView.lrfHits) {
            const PixelPoint q = t.toPicture(s.pm.X[h.pm], s.pm.Y[h.pm]);
            drawLabel(p, QPoint(q.x, q.y - half), QString::number(h.value), Qt::red, Qt::yellow);
        }
    }
    p.restore();
}

// The transform has to be the one the picture was painted with, or the ruler and box would not
// line up with it. Pen, brush and font are not restored afterwards.
void paintViewOverlays(QPainter& p, const RunState& s, const ViewTransform& t) {
    const auto& v = s.detView;
    if (v.ruler.shown) {
        p.setPen(QPen(Qt::blue, 1));
        p.drawLine(at(t, v.ruler.a.x, v.ruler.a.y), at(t, v.ruler.b.x, v.ruler.b.y));
        QFont f = p.font();
        f.setPointSize(9);
        p.setFont(f);
        const int line = QFontMetrics(f).height();
        int y = 2;
        for (const std::string& l : rulerLines(v.ruler)) {
            p.drawText(QRect(4, y, t.width, line), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(l));
            y += line;
        }
    }
    if (v.box.shown) {
        // The corner order matters: corner 0 is shared by the two labelled sides, 0-1 for X and
        // 3-0 for Y.
        const auto k = boxCorners(v.box, v.iAngle);
        QPolygonF poly;
        for (const ViewPoint& c : k) poly << at(t, c.x, c.y);
        p.setPen(QPen(kGreen, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(poly);
        QFont f = p.font();
        f.setPointSize(9);
        p.setFont(f);
        // Side labels at the middle of the X side (first edge) and the Y side (last edge).
        p.drawText((poly[0] + poly[1]) / 2 + QPointF(-4, -3), "X");
        p.drawText((poly[0] + poly[3]) / 2 + QPointF(-12, 4), "Y");
    }
}

}  // namespace zarp
