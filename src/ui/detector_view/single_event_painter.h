#pragma once
// The layers of the single-event analysis on the detector view: the probability or chi-square map
// pixel by pixel under the PM outlines, its colour bar, the markers of the true position and of each
// method's result, and the signals of the active PMs at their centres.

#include <QPainter>

#include "session/run_state.h"
#include "view/detector_view_geometry.h"

namespace zarp {

// Whether the view shows the single-event layers now.
bool singleEventLayersShown(const RunState& s);
// The map (before the PM outlines).
void paintSingleEventMap(QPainter& p, const ViewTransform& t, const RunState& s);
// The signals, the map's legend and the markers (over everything else).
void paintSingleEventOverlay(QPainter& p, const ViewTransform& t, const RunState& s);

}  // namespace zarp
