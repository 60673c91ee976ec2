#pragma once
// Draws the layers of the detector view from the shared state, into the window's picture or onto any
// other paint device (the PNG, SVG and PDF exports) with the picture's pixels scaled.

#include <QImage>
#include <QPainter>

#include "session/run_state.h"
#include "view/detector_view_geometry.h"

namespace zarp {

// All layers, in order, into `picture` (filled white first).
void paintDetectorView(QImage& picture, const RunState& s);
// The same for a picture of width x height pixels drawn by `p` with `scale` device pixels per picture
// pixel.
void paintDetectorView(QPainter& p, int width, int height, double scale, const RunState& s);

// The colour bar of a map layer at (x, y): 256 levels, level 255 on top, with its six ticks.
void drawLegend(QPainter& p, int x, int y, double low, double high);

// The ruler and the measuring box, drawn over the picture (on the screen and into exports).
void paintViewOverlays(QPainter& p, const RunState& s, const ViewTransform& t);

}  // namespace zarp
