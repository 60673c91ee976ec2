#pragma once
// Painting of the graph picture (470 x 370) from a drawing state: background, plot area, axes,
// main series as bars or points, the scatter density picture, overlays and marker lines; the ruler
// and the texts an image export adds. The same painting serves the window's picture and the PNG, SVG
// and PDF exports: it draws onto any paint device, the picture's pixels scaled.

#include <QImage>
#include <QPainter>
#include <string_view>
#include <vector>

#include "view/graph_model.h"
#include "view/graph_state.h"

namespace zarp {

QColor graphQColor(uint32_t rgb);

// RedrawGraph's painting steps; `scatter` is copied into the plot area for the scatter kinds. `p` draws
// the 470 x 370 picture with `scale` device pixels per picture pixel.
void renderGraph(QPainter& p, double scale, const GraphModel& m, std::string_view kind,
                 const ScatterPicture& scatter, const std::vector<GraphMarkerLine>& lines);
// The window's own picture, at scale 1.
void renderGraph(QImage& picture, const GraphModel& m, std::string_view kind, const ScatterPicture& scatter,
                 const std::vector<GraphMarkerLine>& lines);
void drawGraphXAxis(QPainter& p, const GraphModel& m);
void drawGraphYAxis(QPainter& p, const GraphModel& m);

// Red crosses (pen width 3, arms of 4 pixels) at both markers and a red line between them.
void drawGraphRuler(QPainter& p, const GraphRuler& r);
// The ruler plus the two red read-out lines of an image export.
void drawGraphExportNote(QPainter& p, const GraphModel& m);

// The picture as 0xRRGGBB pixels, row by row from the top.
std::vector<uint32_t> graphPixels(const QImage& picture);

}  // namespace zarp
