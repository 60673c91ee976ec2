#include "ui/detector_schematic/detector_schematic.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "geometry/gas_cell.h"

namespace zarp {

namespace {

const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);

// Text with its top-left corner at (x, y).
void textAt(QPainter& p, int x, int y, const QString& text) {
    const QFontMetrics fm(p.font());
    p.drawText(QRect(x, y, fm.horizontalAdvance(text) + 2, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
}

QFont verdana(int points) {
    QFont f("Verdana");
    f.setPointSize(points);
    return f;
}

}  // namespace

QImage paintDetectorSchematic(const DetectorSettings& d) {
    const CellSchematic c = cellSchematic(d);
    QImage img(CellSchematic::kWidth, CellSchematic::kHeight, QImage::Format_RGB32);
    img.fill(kSchematicFace);
    QPainter p(&img);

    // The MSGC, where the electrons arrive and the light is made.
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(CellSchematic::kMsgcX, 38, CellSchematic::kMsgcX, 242);
    // The PM plane with the outline of a PM behind it.
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(CellSchematic::kPmX, 60, CellSchematic::kPmX, 230);
    p.drawLine(CellSchematic::kPmX, 61, 280, 61);
    p.drawLine(CellSchematic::kPmX, 230, 280, 230);
    p.setFont(verdana(16));
    p.setPen(Qt::black);
    textAt(p, 238, 132, "PM");

    // The output window, its thickness to scale.
    p.fillRect(QRect(c.windowLeft, 60, c.windowWidth, 170), kSilver);
    p.setFont(verdana(12));
    p.setBackground(kSchematicFace);
    p.setBackgroundMode(Qt::OpaqueMode);
    textAt(p, c.windowLeft - 2, 38, "Window");
    textAt(p, 8, 11, "MSGC");
    p.setBackgroundMode(Qt::TransparentMode);

    if (c.grid) {
        p.setPen(QPen(kGrey, 2, Qt::SolidLine, Qt::FlatCap));
        for (int i = 0; i < 18; ++i) p.drawLine(c.gridX, 60 + 10 * i, c.gridX, 63 + 10 * i);
        p.setPen(Qt::black);
        textAt(p, c.gridX - 7, 232, "Grid");
    }
    if (c.anodes) {
        p.setPen(QPen(kGrey, 2, Qt::SolidLine, Qt::FlatCap));
        for (int i = 0; i < 6; ++i) {
            p.drawLine(33, 38 + 35 * i, 33, 53 + 35 * i);
            p.drawLine(33, 63 + 35 * i, 33, 66 + 35 * i);
        }
    }

    // The light burst leaving the MSGC towards the PMs.
    const int x = c.burstX, y = c.burstY;
    p.setPen(QPen(Qt::red, 3));
    p.drawLine(x, y - 1, x, y + 1);
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(x + 5, y, x + 30, y);
    p.drawLine(x + 4, y + 2, x + 25, y + 11);
    p.drawLine(x + 4, y - 2, x + 25, y - 11);
    p.drawLine(x + 2, y + 4, x + 15, y + 20);
    p.drawLine(x + 2, y - 4, x + 15, y - 20);
    return img;
}

}  // namespace zarp
