#pragma once
// The spatial filters on the detector view: circles, squares and polygons with their nodes.

#include <QPainter>
#include <vector>

#include "view/detector_view_geometry.h"
#include "view/filter_layers.h"

namespace zarp {

// Colour of the first filter's shapes (the second's is filterLayerColour(false)).
QColor filterLayerColour(bool firstFilter);

// Acting filters solid, the others dashed; nodes as 5 x 5 squares.
void paintFilterLayers(QPainter& p, const ViewTransform& t, const std::vector<FilterLayer>& layers);

}  // namespace zarp
