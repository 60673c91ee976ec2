#pragma once
// The event map of data processing on the detector view: the bins of the map in the colours of the
// scale and the map's colour bar with its title, from the cache the view made before painting.

#include <QPainter>

#include "session/run_state.h"
#include "view/detector_view_geometry.h"

namespace zarp {

// Nothing unless a map is due and its cache was made for this view (so a view being moved shows none).
void paintEventMap(QPainter& p, const ViewTransform& t, const RunState& s);

// Where the colour bar sits: its left edge this far from the picture's right edge, its top row here.
inline constexpr int kEventMapLegendFromRight = 75;
inline constexpr int kEventMapLegendTop = 24;

}  // namespace zarp
