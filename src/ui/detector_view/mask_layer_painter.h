#pragma once
// The neutron mask on the detector view: the placed picture stretched to its size on the detector,
// in the display type chosen (the mask, its negative or only its transitions), with its border.

#include <QImage>
#include <QPainter>

#include "session/run_state.h"
#include "view/detector_view_geometry.h"

namespace zarp {

// The picture of the mask in a display type: absorbing pixels grey, transparent ones clear; the
// negative the other way round; the transitions marks the pixels whose right or lower neighbour
// differs. Empty for "Do not show mask".
QImage maskLayerImage(const MaskImage& placed, int showType);

void paintMaskLayer(QPainter& p, const ViewTransform& t, const RunState& s);

}  // namespace zarp
