/*
 * Paints the cached event map bin by bin and then its colour bar, computing no map values itself.
 * Levels, range and title mode all come from the cache in the run state, which has to be filled
 * before painting. Nothing is drawn unless a map is due and the cache matches both the present
 * transform and the present options.
 */
#include "ui/detector_view/event_map_painter.h"

#include <QFont>

#include "session/event_map_commands.h"
#include "view/detector_view_colour.h"
#include "view/event_maps.h"

namespace zarp {

namespace {

void drawMapLegend(QPainter& p, const ViewTransform& t, const EventMapCache& m) {
    const int x = t.width - kEventMapLegendFromRight, y = kEventMapLegendTop;
    for (int row = 0; row < kLegendRows; ++row)
        p.fillRect(x, y + row, kLegendWidth, 1, QColor::fromRgb(colourLevel(kLegendRows - 1 - row)));
    QFont f("Verdana");
    f.setPointSize(10);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(x - 4, y - 8, QString::fromLatin1(eventMapTitle(m.options.mode)));
    for (const LegendTick& tk : legendTicks(m.low, m.high)) {
        p.drawLine(x + kLegendWidth, y + tk.row, x + kLegendWidth + 3, y + tk.row);
        p.drawText(x + kLegendWidth + 5, y + tk.row + 5, QString::fromStdString(tk.text));
    }
}

}  // namespace

void paintEventMap(QPainter& p, const ViewTransform& t, const RunState& s) {
    if (!eventMapDue(s)) return;
    const EventMapCache& m = s.process.map;
    if (!m.current(t, eventMapOptionsOf(s))) return;
    const EventMapGrid& g = m.grid;
    p.save();
    p.setPen(Qt::NoPen);
    for (int by = 0; by < g.ny; ++by)
        for (int bx = 0; bx < g.nx; ++bx) {
            const int16_t v = m.levels[static_cast<size_t>(bx + by * g.nx)];
            // Hidden bins carry a marker instead of a colour level, so they are skipped and the
            // layers beneath show through.
            if (v == kMapBinHidden) continue;
            p.fillRect(bx * g.bin, by * g.bin, g.bin, g.bin, QColor::fromRgb(colourLevel(v)));
        }
    drawMapLegend(p, t, m);
    p.restore();
}

}  // namespace zarp
