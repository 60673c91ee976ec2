#pragma once
// The Cramer-Rao bound map on the detector view: the FWHM of the layer shown, node by node in the
// colours of the scale, under the PM outlines, with its colour bar at the right edge.

#include <QPainter>

#include "session/run_state.h"
#include "view/detector_view_geometry.h"

namespace zarp {

// The cells of the layer shown (nothing without a map, or while the LRF is not ready); nodes without
// a bound stay white.
void paintCrlbMap(QPainter& p, const ViewTransform& t, const RunState& s);
// Its title ("CRLB FWHM X, um" or "... Y, um") and colour bar, 85 pixels from the right edge.
void paintCrlbLegend(QPainter& p, const ViewTransform& t, const RunState& s);

}  // namespace zarp
